/*
 * Reads JSON into JsonNode trees and writes trees back as text. Parsing streams rapidjson reader
 * events into NodeBuilder, which keeps a stack of open containers and places each value as the
 * root, as a member under the last key or as an array element; numbers arrive as their text. Each
 * node owns its children through unique_ptr, and each child points back at its parent. Objects of
 * 24 or more members keep a lazily built name index that adopt extends and that renames, inserts
 * and removals drop.
 */
#include "sys/Json.h"

#include <cstring>

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <rapidjson/encodedstream.h>
#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace {

// fromUtf8 takes a leading byte-order mark for a mark and drops it; inside a
// JSON text it is a character like any other.
QString utf8Text(const char *str, qsizetype length)
{
    // The recursion keeps every leading mark: each becomes U+FEFF and the rest is decoded again,
    // so two marks in a row give two characters.
    if (length >= 3 && std::memcmp(str, "\xEF\xBB\xBF", 3) == 0)
        return QChar(0xFEFF) + utf8Text(str + 3, length - 3);
    return QString::fromUtf8(str, length);
}


// Objects smaller than this are searched linearly; larger ones keep a name index.
constexpr int IndexThreshold = 24;
// Deeper documents are refused: reading, writing and freeing them would
// exhaust the stack. Real documents nest a handful of levels.
constexpr size_t MaxDepth = 1000;

// Rapidjson calls these handlers in document order. A false answer from any of them stops the
// parse with an error, which parseUtf8Into and parseBytes turn into a null node.
class NodeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NodeBuilder>
{
public:
    explicit NodeBuilder(JsonNode &root) : m_root(root) {}

    bool Null() { return value().setNull(), true; }
    bool Bool(bool b) { return value().setBool(b), true; }
    // Called instead of the numeric handlers because of kParseNumbersAsStringsFlag; the text is
    // kept as written, so "1.50" and "1e3" are not normalised.
    bool RawNumber(const char *str, rapidjson::SizeType length, bool)
    {
        value().setNumberText(shortText(str, length));
        return true;
    }
    bool String(const char *str, rapidjson::SizeType length, bool)
    {
        value().setString(shortText(str, length));
        return true;
    }
    bool StartObject()
    {
        // Only containers deepen the stack, so the limit counts nesting: a container opened at
        // depth 1000 ends the parse as an error.
        if (m_stack.size() >= MaxDepth)
            return false;
        JsonNode &node = value();
        node.setObject();
        m_stack.push_back(&node);
        return true;
    }
    bool Key(const char *str, rapidjson::SizeType length, bool)
    {
        // Replies repeat the same few dozen member names thousands of times;
        // sharing one text per name saves an allocation per member.
        const QByteArray raw = QByteArray::fromRawData(str, qsizetype(length));
        // The lookup borrows str without copying; only an inserted key copies the bytes, because a
        // raw-data array would go on pointing into the reader's buffer.
        const auto known = m_names.constFind(raw);
        if (known != m_names.constEnd()) {
            m_key = *known;
            return true;
        }
        m_key = utf8Text(str, qsizetype(length));
        // At most 256 names are cached; any name after that is decoded again at each occurrence.
        if (m_names.size() < 256)
            m_names.insert(QByteArray(str, qsizetype(length)), m_key);
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        m_stack.pop_back();
        return true;
    }
    bool StartArray()
    {
        if (m_stack.size() >= MaxDepth)
            return false;
        JsonNode &node = value();
        node.setArray();
        m_stack.push_back(&node);
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        m_stack.pop_back();
        return true;
    }

private:
    // Short values repeat as often as names ("0", "active", "true"); they
    // share one text each as well.
    QString shortText(const char *str, rapidjson::SizeType length)
    {
        // Only texts of up to 12 bytes are shared: "active" is looked up and cached, while a
        // 40-byte file name is always decoded anew.
        if (length > 12)
            return utf8Text(str, qsizetype(length));
        const QByteArray raw = QByteArray::fromRawData(str, qsizetype(length));
        const auto known = m_values.constFind(raw);
        if (known != m_values.constEnd())
            return *known;
        QString text = utf8Text(str, qsizetype(length));
        if (m_values.size() < 1024)
            m_values.insert(QByteArray(str, qsizetype(length)), text);
        return text;
    }

    // With no container open the root itself takes the value, so a top-level scalar becomes the
    // root's value. Otherwise it is a new member under the last key or a new element; a repeated
    // key adds a second member and does not replace the first.
    JsonNode &value()
    {
        if (m_stack.empty())
            return m_root;
        JsonNode *container = m_stack.back();
        if (container->isObject())
            return container->add(m_key);
        return container->append();
    }

    JsonNode &m_root;
    // Open containers, innermost last. The pointers stay valid while siblings are appended,
    // because each child has its own heap allocation and a growing children vector moves only the
    // unique_ptrs.
    std::vector<JsonNode *> m_stack;
    QString m_key;
    QHash<QByteArray, QString> m_names;
    QHash<QByteArray, QString> m_values;
};

// Validating the encoding makes malformed UTF-8 a parse error, so it does not reach utf8Text.
constexpr unsigned ParseFlags =
    rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;

bool parseUtf8Into(JsonNode &node, const char *data, size_t size)
{
    // Nulled first so that children of an earlier document do not survive, and nulled again on
    // error so that no half-built tree is left.
    node.setNull();
    NodeBuilder builder(node);
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(data, size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(stream);
    if (reader.Parse<ParseFlags>(input, builder).IsError()) {
        node.setNull();
        return false;
    }
    return true;
}

bool isJsonNumber(const QString &text)
{
    // The JSON number grammar over the whole text: "-0.5e3" matches, while "01", "1.", ".5", "+1"
    // and "1 " do not, and setDetected keeps them as texts.
    static const QRegularExpression number(
        QStringLiteral("\\A-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?\\z"));
    return number.match(text).hasMatch();
}

void newline(QString &out, int depth)
{
    // Formatted output breaks lines with CR LF and indents two spaces per level.
    out += QLatin1String("\r\n");
    out += QString(depth * 2, QLatin1Char(' '));
}

} // namespace

void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// The copy gets the name, the type, the value and copied children, but no parent and no index, so
// it stands alone.
JsonNode::JsonNode(const JsonNode &other) : m_name(other.m_name)
{
    assign(other);
}

JsonNode &JsonNode::operator=(const JsonNode &other)
{
    if (this != &other)
        assign(other);
    return *this;
}

JsonNode::~JsonNode() = default;

// The parent's index was keyed by the old name, so it is dropped and rebuilt at the next large
// lookup.
void JsonNode::setName(const QString &name)
{
    m_name = name;
    if (m_parent)
        m_parent->invalidateIndex();
}

void JsonNode::invalidateIndex() const
{
    m_index.reset();
}

int JsonNode::indexOf(const QString &name) const
{
    if (m_type != Type::Object)
        return -1;
    if (count() < IndexThreshold) {
        for (int i = 0; i < count(); ++i)
            if (m_children[size_t(i)]->m_name == name)
                return i;
        return -1;
    }
    if (!m_index) {
        m_index = std::make_unique<QHash<QString, int>>();
        m_index->reserve(count());
        // Built from the last member to the first, so earlier positions overwrite later ones:
        // names a, b, a give a → 0, the same answer as the linear search.
        for (int i = count() - 1; i >= 0; --i)
            m_index->insert(m_children[size_t(i)]->m_name, i);
    }
    return m_index->value(name, -1);
}

JsonNode *JsonNode::find(const QString &name)
{
    int i = indexOf(name);
    return i < 0 ? nullptr : m_children[size_t(i)].get();
}

const JsonNode *JsonNode::find(const QString &name) const
{
    int i = indexOf(name);
    return i < 0 ? nullptr : m_children[size_t(i)].get();
}

const JsonNode *JsonNode::findPath(const QString &path) const
{
    const JsonNode *node = this;
    // A non-object on the way ends the walk with null because indexOf answers -1 for it. A name
    // that itself contains "/" cannot be reached this way.
    for (const QString &part : path.split(QLatin1Char('/'))) {
        node = node->find(part);
        if (!node)
            return nullptr;
    }
    return node;
}

JsonNode &JsonNode::child(const QString &name)
{
    if (JsonNode *existing = find(name))
        return *existing;
    return add(name);
}

void JsonNode::becomeContainerFor(bool named)
{
    // An existing container keeps its type, so add() on an array appends an element whose name the
    // writer ignores. A scalar loses its value and becomes an object or an array.
    if (m_type == Type::Object || m_type == Type::Array)
        return;
    m_value.clear();
    m_bool = false;
    m_type = named ? Type::Object : Type::Array;
}

void JsonNode::adopt(std::unique_ptr<JsonNode> node)
{
    node->m_parent = this;
    // count() before the push is the new child's position. A name that is already indexed keeps
    // its earlier position, so the index goes on pointing at the first member of that name.
    if (m_index && !m_index->contains(node->m_name))
        m_index->insert(node->m_name, count());
    m_children.push_back(std::move(node));
}

JsonNode &JsonNode::add(const QString &name)
{
    becomeContainerFor(true);
    adopt(std::make_unique<JsonNode>(name));
    return *m_children.back();
}

JsonNode &JsonNode::add(const QString &name, const QString &textWithTypeDetection)
{
    JsonNode &node = add(name);
    node.setDetected(textWithTypeDetection);
    return node;
}

JsonNode &JsonNode::addString(const QString &name, const QString &value)
{
    JsonNode &node = add(name);
    node.setString(value);
    return node;
}

JsonNode &JsonNode::addInt(const QString &name, qint64 value)
{
    JsonNode &node = add(name);
    node.setInt(value);
    return node;
}

JsonNode &JsonNode::addBool(const QString &name, bool value)
{
    JsonNode &node = add(name);
    node.setBool(value);
    return node;
}

JsonNode &JsonNode::addCopy(const QString &name, const JsonNode &value)
{
    JsonNode &node = add(name);
    node.assign(value);
    return node;
}

JsonNode &JsonNode::append()
{
    becomeContainerFor(false);
    adopt(std::make_unique<JsonNode>());
    return *m_children.back();
}

JsonNode &JsonNode::appendString(const QString &value)
{
    JsonNode &node = append();
    node.setString(value);
    return node;
}

JsonNode &JsonNode::appendInt(qint64 value)
{
    JsonNode &node = append();
    node.setInt(value);
    return node;
}

JsonNode &JsonNode::appendCopy(const JsonNode &value)
{
    JsonNode &node = append();
    node.assign(value);
    return node;
}

JsonNode &JsonNode::insertCopy(int position, const JsonNode &value)
{
    // A named value or an object target gives an object. The position is clamped: -3 inserts at
    // the front and anything past the end appends. Later positions shift, so the index is dropped.
    becomeContainerFor(!value.m_name.isEmpty() || m_type == Type::Object);
    auto node = std::make_unique<JsonNode>(value.m_name);
    node->assign(value);
    node->m_parent = this;
    position = std::clamp(position, 0, count());
    m_children.insert(m_children.begin() + position, std::move(node));
    invalidateIndex();
    return *m_children[size_t(position)];
}

void JsonNode::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    m_children.erase(m_children.begin() + index);
    invalidateIndex();
}

bool JsonNode::remove(const QString &name)
{
    // Only the first member of that name is removed; any duplicates remain.
    int i = indexOf(name);
    if (i < 0)
        return false;
    remove(i);
    return true;
}

void JsonNode::clear()
{
    m_children.clear();
    invalidateIndex();
}

void JsonNode::assign(const JsonNode &other)
{
    if (&other == this)
        return;
    // other may live inside this node's subtree; copy its children first.
    std::vector<std::unique_ptr<JsonNode>> children;
    children.reserve(other.m_children.size());
    for (const auto &c : other.m_children) {
        auto copy = std::make_unique<JsonNode>(c->m_name);
        copy->assign(*c);
        children.push_back(std::move(copy));
    }
    m_type = other.m_type;
    m_value = other.m_value;
    m_bool = other.m_bool;
    // The copies take this node as their parent; the name and this node's own parent stay as they
    // were.
    m_children = std::move(children);
    for (auto &c : m_children)
        c->m_parent = this;
    invalidateIndex();
}

void JsonNode::swapValue(JsonNode &other)
{
    if (&other == this)
        return;
    std::swap(m_type, other.m_type);
    std::swap(m_value, other.m_value);
    std::swap(m_bool, other.m_bool);
    // Only the child vectors are exchanged, so the nodes change hands without copying; each side's
    // children are then repointed to their new parent.
    std::swap(m_children, other.m_children);
    for (auto &c : m_children)
        c->m_parent = this;
    for (auto &c : other.m_children)
        c->m_parent = &other;
    invalidateIndex();
    other.invalidateIndex();
}

void JsonNode::setNull()
{
    m_type = Type::Null;
    m_value.clear();
    m_bool = false;
    // setObject, setArray, setString, setNumberText and setBool start here, so each of them drops
    // all children and any index.
    clear();
}

void JsonNode::setObject()
{
    setNull();
    m_type = Type::Object;
}

void JsonNode::setArray()
{
    setNull();
    m_type = Type::Array;
}

void JsonNode::setString(const QString &value)
{
    setNull();
    m_type = Type::String;
    m_value = value;
}

void JsonNode::setInt(qint64 value)
{
    setNumberText(QString::number(value));
}

void JsonNode::setNumberText(const QString &text)
{
    setNull();
    m_type = Type::Number;
    m_value = text;
}

void JsonNode::setBool(bool value)
{
    setNull();
    m_type = Type::Bool;
    m_bool = value;
}

void JsonNode::setDetected(const QString &text)
{
    // Literals match regardless of case: "TRUE" gives a boolean and "Null" a null node.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return setBool(true);
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return setBool(false);
    if (text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return setNull();
    // Numbers must fit the JSON grammar, so "007" or "1." stay texts.
    if (isJsonNumber(text))
        return setNumberText(text);
    // The whole text must be the literal: "[1] " stays a text just as "123 " does.
    if ((text.startsWith(QLatin1Char('"')) || text.startsWith(QLatin1Char('[')) ||
         text.startsWith(QLatin1Char('{'))) &&
        !text.back().isSpace()) {
        // startsWith has already ruled out the empty text before back() is read. A quoted literal
        // such as "\"x\"" parses to the text x without quotes; "{bad" fails to parse and stays a
        // text as written.
        JsonNode parsed;
        if (parsed.parse(text))
            return assign(parsed);
    }
    setString(text);
}

QString JsonNode::text() const
{
    switch (m_type) {
    case Type::Null:
        return QString();
    case Type::Bool:
        return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Number:
    case Type::String:
        return m_value;
    case Type::Array:
    case Type::Object:
        return toJson(Layout::Compact);
    }
    return QString();
}

qint64 JsonNode::toInt64(qint64 fallback) const
{
    switch (m_type) {
    case Type::Bool:
        return m_bool ? 1 : 0;
    case Type::Number:
    case Type::String: {
        bool ok = false;
        // Integer text is taken directly. Any other text is read as a double and truncated toward
        // zero, so "12.7" gives 12 and "-12.7" gives -12; null, arrays and objects give fallback.
        qint64 v = m_value.trimmed().toLongLong(&ok);
        if (ok)
            return v;
        const double d = m_value.trimmed().toDouble(&ok);
        // The conversion is only defined inside the integer range ("nan", "1e30" are not).
        if (!ok || !(d > -9.2e18 && d < 9.2e18))
            return fallback;
        return qint64(d);
    }
    default:
        return fallback;
    }
}

bool JsonNode::toBool() const
{
    switch (m_type) {
    case Type::Bool:
        return m_bool;
    case Type::Number:
        // A number is true when it is non-zero ("0.0" is false). A text is true only when it
        // spells true in any case, so the text "1" is false.
        return m_value.toDouble() != 0;
    case Type::String:
        return m_value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

QString JsonNode::valueText(const QString &name, const QString &fallback) const
{
    const JsonNode *node = find(name);
    return node ? node->text() : fallback;
}

void JsonNode::write(QString &out, Layout layout, int depth) const
{
    switch (m_type) {
    case Type::Null:
        out += QLatin1String("null");
        return;
    case Type::Bool:
        out += m_bool ? QLatin1String("true") : QLatin1String("false");
        return;
    case Type::Number:
        out += m_value;
        return;
    case Type::String:
        appendJsonString(out, m_value);
        return;
    case Type::Array:
    case Type::Object:
        break;
    }
    const bool object = m_type == Type::Object;
    out += object ? QLatin1Char('{') : QLatin1Char('[');
    // Empty containers come out as {} or [] on one line, even in the formatted layout.
    if (m_children.empty()) {
        out += object ? QLatin1Char('}') : QLatin1Char(']');
        return;
    }
    bool first = true;
    for (const auto &c : m_children) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        if (layout == Layout::Formatted)
            newline(out, depth + 1);
        // Names are written for object members only; the names of array elements are dropped.
        if (object) {
            appendJsonString(out, c->m_name);
            out += QLatin1Char(':');
        }
        c->write(out, layout, depth + 1);
    }
    if (layout == Layout::Formatted)
        newline(out, depth);
    out += object ? QLatin1Char('}') : QLatin1Char(']');
}

QString JsonNode::toJson(Layout layout) const
{
    QString out;
    write(out, layout, 0);
    return out;
}

QByteArray JsonNode::toUtf8(Layout layout) const
{
    return toJson(layout).toUtf8();
}

bool JsonNode::parse(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    return parseUtf8Into(*this, utf8.constData(), size_t(utf8.size()));
}

bool JsonNode::parseBytes(const QByteArray &bytes)
{
    setNull();
    rapidjson::MemoryStream stream(bytes.constData(), size_t(bytes.size()));
    // AutoUTFInputStream picks the encoding from the byte-order mark and the reader transcodes
    // into UTF-8, so NodeBuilder receives UTF-8 whatever the file's encoding.
    rapidjson::AutoUTFInputStream<unsigned, rapidjson::MemoryStream> input(stream);
    NodeBuilder builder(*this);
    rapidjson::GenericReader<rapidjson::AutoUTF<unsigned>, rapidjson::UTF8<>> reader;
    if (reader.Parse<ParseFlags>(input, builder).IsError()) {
        setNull();
        return false;
    }
    return true;
}

bool JsonNode::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setNull();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (parseBytes(bytes))
        return true;
    // An empty or blank file is not set aside; it simply reads as null. Any earlier .bad file is
    // removed first, because QFile::rename does not overwrite an existing target.
    if (!bytes.trimmed().isEmpty()) {
        const QString aside = path + QLatin1String(".bad");
        QFile::remove(aside);
        QFile::rename(path, aside);
    }
    return false;
}

bool JsonNode::saveToFile(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // loadFromFile reads this mark back without trouble, since parseBytes detects the encoding
    // from it.
    file.write("\xEF\xBB\xBF");
    file.write(toUtf8(Layout::Formatted));
    // The target is replaced only when the writes and the commit succeed; on false the old file
    // remains as it was.
    return file.commit();
}
