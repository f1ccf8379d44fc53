#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

// The program's one data structure: a JSON value whose objects keep their
// members in insertion order and may hold two members of one name (a lookup
// by name finds the first). Numbers keep their text, so a file read and
// written again comes out byte for byte.
class JsonNode
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    enum class Layout { Formatted, Compact };

    JsonNode() = default;
    explicit JsonNode(const QString &name) : m_name(name) {}
    JsonNode(const JsonNode &other);
    JsonNode &operator=(const JsonNode &other);
    ~JsonNode();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isObject() const { return m_type == Type::Object; }
    bool isArray() const { return m_type == Type::Array; }
    bool isString() const { return m_type == Type::String; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isBool() const { return m_type == Type::Bool; }

    const QString &name() const { return m_name; }
    // Renames a member; its parent finds it under the new name afterwards.
    void setName(const QString &name);
    JsonNode *parent() const { return m_parent; }

    int count() const { return int(m_children.size()); }
    bool isEmpty() const { return m_children.empty(); }
    JsonNode &at(int index) { return *m_children[size_t(index)]; }
    const JsonNode &at(int index) const { return *m_children[size_t(index)]; }

    int indexOf(const QString &name) const;
    JsonNode *find(const QString &name);
    const JsonNode *find(const QString &name) const;
    // Follows member names separated by "/", e.g. "bittorrent/info/name".
    const JsonNode *findPath(const QString &path) const;
    // The first member of that name, appended as null when missing.
    JsonNode &child(const QString &name);

    // Adding turns a null node into an object (named members) or an array.
    JsonNode &add(const QString &name);
    JsonNode &add(const QString &name, const QString &textWithTypeDetection);
    JsonNode &addString(const QString &name, const QString &value);
    JsonNode &addInt(const QString &name, qint64 value);
    JsonNode &addBool(const QString &name, bool value);
    JsonNode &addCopy(const QString &name, const JsonNode &value);
    JsonNode &addCopy(const JsonNode &value) { return addCopy(value.name(), value); }
    JsonNode &append();
    JsonNode &appendString(const QString &value);
    JsonNode &appendInt(qint64 value);
    JsonNode &appendCopy(const JsonNode &value);
    JsonNode &insertCopy(int position, const JsonNode &value);

    // Room for n children without reallocating.
    void reserve(int n) { m_children.reserve(size_t(n)); }

    void remove(int index);
    bool remove(const QString &name);
    // Removes every child; the node keeps its type.
    void clear();
    // Replaces type, value and children with a copy of other's; keeps the name.
    void assign(const JsonNode &other);
    // Exchanges type, value and children with other's, without copying; both keep their names.
    void swapValue(JsonNode &other);

    void setNull();
    void setObject();
    void setArray();
    void setString(const QString &value);
    void setInt(qint64 value);
    void setNumberText(const QString &text);
    void setBool(bool value);
    // A text that is one complete JSON literal becomes that value; any other
    // text stays a text.
    void setDetected(const QString &text);

    // Text form: a string as itself, numbers as their text, "true"/"false",
    // the empty text for null, compact JSON for arrays and objects.
    QString text() const;
    qint64 toInt64(qint64 fallback = 0) const;
    bool toBool() const;
    // Text form of a member, fallback when it is missing.
    QString valueText(const QString &name, const QString &fallback = QString()) const;

    QString toJson(Layout layout = Layout::Formatted) const;
    QByteArray toUtf8(Layout layout = Layout::Formatted) const;

    // Replace the node's content with the parsed document. On failure the node
    // is left null and false is returned.
    bool parse(const QString &text);
    // Bytes in UTF-8, UTF-16 or UTF-32; a byte-order mark decides, UTF-8 without one.
    bool parseBytes(const QByteArray &bytes);

    // Reads a file with encoding detection. A file that exists but does not
    // parse is renamed to "<path>.bad" so a later save cannot destroy it.
    bool loadFromFile(const QString &path);
    // Formatted layout, UTF-8 with byte-order mark; the file is replaced atomically.
    bool saveToFile(const QString &path) const;

private:
    void adopt(std::unique_ptr<JsonNode> node);
    void becomeContainerFor(bool named);
    void invalidateIndex() const;
    void write(QString &out, Layout layout, int depth) const;

    QString m_name;
    Type m_type = Type::Null;
    QString m_value; // strings and the text of numbers
    bool m_bool = false;
    std::vector<std::unique_ptr<JsonNode>> m_children;
    JsonNode *m_parent = nullptr;
    mutable std::unique_ptr<QHash<QString, int>> m_index; // first position of each name
};

// Writes a JSON string literal with the program's escaping (non-ASCII as itself).
void appendJsonString(QString &out, const QString &text);
