/*
 * Exercises JsonNode, a JSON tree that keeps members in insertion order and allows duplicate
 * names. It guesses each value's type from the text it is given unless a typed setter is used. The
 * tests cover lookup by name, type detection, text and integer reads, and the formatted and
 * compact writers checked against a fixture file. They also cover parsing and rejection, loading
 * files in several encodings, saving with a byte order mark through an atomic replace, and keeping
 * unreadable files aside as .bad copies. Deep copies, nesting limits and lookups after members are
 * renamed, removed or inserted are tested last.
 */
#include "sys/Json.h"

#include "support/Sandbox.h"
#include "sys_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString fixturePath(const char *name)
{
    return QStringLiteral(VELMO2_TEST_DATA "/") + QLatin1String(name);
}

QString compact(const JsonNode &node)
{
    return node.toJson(JsonNode::Layout::Compact);
}

// The node that tests/data/formatted.json holds, built member by member.
JsonNode buildFormattedFixture()
{
    JsonNode root;
    root.addString(QStringLiteral("gid"), QStringLiteral("2089b05ecca3d829"));
    root.addString(QStringLiteral("name"), QStringLiteral("下载 测试.iso"));
    root.addInt(QStringLiteral("totalLength"), 1536);
    // add takes the value as text and detects its type, so -1.25e+3 becomes a number that keeps
    // this spelling, FALSE a boolean and Null a null; addString keeps any text as a string.
    root.add(QStringLiteral("ratio"), QStringLiteral("-1.25e+3"));
    root.addBool(QStringLiteral("done"), true);
    root.add(QStringLiteral("keep"), QStringLiteral("FALSE"));
    root.add(QStringLiteral("note"), QStringLiteral("Null"));
    root.addString(QStringLiteral("quote"), QStringLiteral("a \"b\" \\ c/d"));
    root.add(QStringLiteral("path"), QStringLiteral("C:\\Down\\x.iso"));
    root.addString(QStringLiteral("controls"),
                   QStringLiteral("tab\there\r\nnext") + QChar(1) + QChar(0x1f));
    // add with only a name appends a member and returns a reference to it, which setArray turns
    // into an array; append does the same for array elements.
    JsonNode &files = root.add(QStringLiteral("files"));
    files.setArray();
    JsonNode &file = files.append();
    file.addInt(QStringLiteral("index"), 1);
    file.add(QStringLiteral("uris")).setArray();
    files.appendString(QStringLiteral("text"));
    // setDetected on the appended copy turns the text [1,2] into a nested array instead of a
    // string.
    files.appendCopy(JsonNode()).setDetected(QStringLiteral("[1,2]"));
    root.add(QStringLiteral("empty")).setObject();
    JsonNode &nested = root.add(QStringLiteral("nested"));
    // The texts {} and [] are detected as an empty object and an empty array, as the compact test
    // below expects.
    nested.add(QStringLiteral("inner"), QStringLiteral("{}"));
    nested.add(QStringLiteral("list"), QStringLiteral("[]"));
    root.add(QStringLiteral("emoji"), QStringLiteral("😀"));
    // The second gid is appended at the end, not merged with the first, which gives the fixture 15
    // top-level members.
    root.add(QStringLiteral("gid"), QStringLiteral("duplicate"));
    return root;
}

QByteArray utf8Bom()
{
    return QByteArray("\xEF\xBB\xBF");
}

QByteArray encode(const QString &text, QStringConverter::Encoding encoding)
{
    // WriteBom puts the chosen encoding's byte order mark in front of the text, so each encoded
    // case is read together with its mark.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

TEST(JsonNode, KeepsInsertionOrderAndFindsFirstOfDuplicates)
{
    JsonNode node;
    node.add(QStringLiteral("b"), QStringLiteral("1"));
    node.add(QStringLiteral("a"), QStringLiteral("x"));
    node.add(QStringLiteral("b"), QStringLiteral("2"));
    // Every duplicate is written out in insertion order, while find and valueText answer with the
    // first.
    EXPECT_EQ(compact(node), QStringLiteral("{\"b\":1,\"a\":\"x\",\"b\":2}"));
    EXPECT_EQ(node.find(QStringLiteral("b"))->text(), QStringLiteral("1"));
    EXPECT_EQ(node.valueText(QStringLiteral("b")), QStringLiteral("1"));
    EXPECT_EQ(node.indexOf(QStringLiteral("a")), 1);
    EXPECT_EQ(node.find(QStringLiteral("B")), nullptr) << "names are case sensitive";

    // Removing by name takes the first; the second then answers.
    EXPECT_TRUE(node.remove(QStringLiteral("b")));
    EXPECT_EQ(node.valueText(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(compact(node), QStringLiteral("{\"a\":\"x\",\"b\":2}"));
    EXPECT_FALSE(node.remove(QStringLiteral("missing")));
    // valueText returns its second argument when no member has the name.
    EXPECT_EQ(node.valueText(QStringLiteral("missing"), QStringLiteral("fb")),
              QStringLiteral("fb"));
}

TEST(JsonNode, DetectsTypeFromText)
{
    using T = JsonNode::Type;
    struct Case
    {
        QString input;
        T type;
        QString compactText; // how the detected value is written
    };
    const Case cases[] = {
        {QStringLiteral("123"), T::Number, QStringLiteral("123")},
        {QStringLiteral("0"), T::Number, QStringLiteral("0")},
        {QStringLiteral("-1.5e3"), T::Number, QStringLiteral("-1.5e3")},
        {QStringLiteral("2.50"), T::Number, QStringLiteral("2.50")},
        {QStringLiteral("123 "), T::String, QStringLiteral("\"123 \"")},
        {QStringLiteral(" 123"), T::String, QStringLiteral("\" 123\"")},
        {QStringLiteral("01"), T::String, QStringLiteral("\"01\"")},
        {QStringLiteral("+1"), T::String, QStringLiteral("\"+1\"")},
        {QStringLiteral("1."), T::String, QStringLiteral("\"1.\"")},
        {QStringLiteral("0x10"), T::String, QStringLiteral("\"0x10\"")},
        {QStringLiteral("NaN"), T::String, QStringLiteral("\"NaN\"")},
        {QStringLiteral("true"), T::Bool, QStringLiteral("true")},
        {QStringLiteral("TRUE"), T::Bool, QStringLiteral("true")},
        {QStringLiteral("tRuE"), T::Bool, QStringLiteral("true")},
        {QStringLiteral("FALSE"), T::Bool, QStringLiteral("false")},
        {QStringLiteral("False"), T::Bool, QStringLiteral("false")},
        {QStringLiteral("null"), T::Null, QStringLiteral("null")},
        {QStringLiteral("Null"), T::Null, QStringLiteral("null")},
        {QStringLiteral("NULL"), T::Null, QStringLiteral("null")},
        {QStringLiteral("truex"), T::String, QStringLiteral("\"truex\"")},
        {QStringLiteral(" true"), T::String, QStringLiteral("\" true\"")},
        {QStringLiteral("\"quoted\""), T::String, QStringLiteral("\"quoted\"")},
        {QStringLiteral("\"caf\\u00e9\""), T::String, QStringLiteral("\"café\"")},
        {QStringLiteral("\"a\" \"b\""), T::String, QStringLiteral("\"\\\"a\\\" \\\"b\\\"\"")},
        {QStringLiteral("\"open"), T::String, QStringLiteral("\"\\\"open\"")},
        {QStringLiteral("[1, \"x\", null]"), T::Array, QStringLiteral("[1,\"x\",null]")},
        {QStringLiteral("[]"), T::Array, QStringLiteral("[]")},
        {QStringLiteral("[1, 2] "), T::String, QStringLiteral("\"[1, 2] \"")},
        {QStringLiteral("{\"a\": {\"b\": true}}"), T::Object,
         QStringLiteral("{\"a\":{\"b\":true}}")},
        {QStringLiteral("{}"), T::Object, QStringLiteral("{}")},
        {QStringLiteral("{\"a\":1"), T::String, QStringLiteral("\"{\\\"a\\\":1\"")},
        {QStringLiteral("{} {}"), T::String, QStringLiteral("\"{} {}\"")},
        {QStringLiteral("C:\\Down\\a.torrent"), T::String,
         QStringLiteral("\"C:\\\\Down\\\\a.torrent\"")},
        {QStringLiteral("/home/user/b c.metalink"), T::String,
         QStringLiteral("\"/home/user/b c.metalink\"")},
        {QStringLiteral("https://example.org/f.iso?a=1&b=2"), T::String,
         QStringLiteral("\"https://example.org/f.iso?a=1&b=2\"")},
        {QStringLiteral("magnet:?xt=urn:btih:abc"), T::String,
         QStringLiteral("\"magnet:?xt=urn:btih:abc\"")},
        {QString(), T::String, QStringLiteral("\"\"")},
        {QStringLiteral("下载"), T::String, QStringLiteral("\"下载\"")},
    };
    for (const Case &c : cases) {
        JsonNode node;
        node.add(QStringLiteral("v"), c.input);
        // The detected value is the first member of the object and keeps the name it was added
        // under.
        const JsonNode &value = node.at(0);
        EXPECT_EQ(value.type(), c.type) << c.input.toStdString();
        EXPECT_EQ(value.toJson(JsonNode::Layout::Compact), c.compactText) << c.input.toStdString();
        EXPECT_EQ(value.name(), QStringLiteral("v"));
    }
}

TEST(JsonNode, ValuesCompareByTheirTextForms)
{
    struct Case
    {
        QString json;
        QString text;
    };
    // text() gives strings unquoted with escapes decoded, null as an empty string, numbers and
    // booleans as written, and arrays and objects in compact form.
    const Case cases[] = {
        {QStringLiteral("true"), QStringLiteral("true")},
        {QStringLiteral("false"), QStringLiteral("false")},
        {QStringLiteral("1536"), QStringLiteral("1536")},
        {QStringLiteral("-0.50"), QStringLiteral("-0.50")},
        {QStringLiteral("\"text \\\"q\\\"\""), QStringLiteral("text \"q\"")},
        {QStringLiteral("null"), QString()},
        {QStringLiteral("[1, \"a\"]"), QStringLiteral("[1,\"a\"]")},
        {QStringLiteral("{\"k\": [] }"), QStringLiteral("{\"k\":[]}")},
    };
    for (const Case &c : cases) {
        JsonNode node;
        ASSERT_TRUE(node.parse(c.json)) << c.json.toStdString();
        EXPECT_EQ(node.text(), c.text) << c.json.toStdString();
    }
    // The engine reports every option as a string; the stored value may be typed.
    JsonNode stored, reported;
    stored.add(QStringLiteral("x"), QStringLiteral("true"));
    reported.addString(QStringLiteral("x"), QStringLiteral("true"));
    EXPECT_NE(stored.at(0).type(), reported.at(0).type());
    EXPECT_EQ(stored.at(0).text(), reported.at(0).text());
}

TEST(JsonNode, ReadsIntegers)
{
    struct Case
    {
        QString json;
        qint64 expected;
    };
    // toInt64 trims spaces in strings, drops fractions (1.9 gives 1), expands exponents (1e3 gives
    // 1000) and reads true as 1. Anything else gives the fallback, here -1: a string that is not a
    // number, an empty string, null, arrays, nan, -inf, and values past the 64-bit range such as
    // 1e30.
    const Case cases[] = {
        {QStringLiteral("5000000000"), 5000000000LL},
        {QStringLiteral("\"1048576\""), 1048576},
        {QStringLiteral("\" 42 \""), 42},
        {QStringLiteral("1.9"), 1},
        {QStringLiteral("1e3"), 1000},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("true"), 1},
        {QStringLiteral("\"12abc\""), -1},
        {QStringLiteral("\"\""), -1},
        {QStringLiteral("null"), -1},
        {QStringLiteral("[1]"), -1},
        {QStringLiteral("\"nan\""), -1},
        {QStringLiteral("\"-inf\""), -1},
        {QStringLiteral("1e30"), -1},
    };
    for (const Case &c : cases) {
        JsonNode node;
        ASSERT_TRUE(node.parse(c.json)) << c.json.toStdString();
        EXPECT_EQ(node.toInt64(-1), c.expected) << c.json.toStdString();
    }
}

TEST(JsonNode, FormattedLayoutMatchesFixtureByteForByte)
{
    QFile fixture(fixturePath("formatted.json"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << fixture.fileName().toStdString();
    const QByteArray expected = fixture.readAll();
    // The fixture has no final newline, so the formatted writer must not add one.
    ASSERT_FALSE(expected.endsWith('\n'));

    const JsonNode built = buildFormattedFixture();
    EXPECT_EQ(built.toUtf8(JsonNode::Layout::Formatted), expected);

    // Reading and writing again changes nothing, numbers keep their text.
    JsonNode read;
    ASSERT_TRUE(read.parseBytes(expected));
    EXPECT_EQ(read.toUtf8(JsonNode::Layout::Formatted), expected);
    EXPECT_EQ(read.valueText(QStringLiteral("gid")), QStringLiteral("2089b05ecca3d829"));
    // Fifteen members: fourteen distinct names plus the duplicate gid, which parsing keeps instead
    // of merging.
    EXPECT_EQ(read.count(), 15);
}

TEST(JsonNode, CompactLayoutAndScalarRoots)
{
    const JsonNode built = buildFormattedFixture();
    const QString text = built.toJson(JsonNode::Layout::Compact);
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "{\"gid\":\"2089b05ecca3d829\",\"name\":\"下载 测试.iso\",\"totalLength\":1536,")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("\"files\":[{\"index\":1,\"uris\":[]},\"text\",[1,2]],\"empty\":{},"
                       "\"nested\":{\"inner\":{},\"list\":[]},")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\"gid\":\"duplicate\"}")));

    struct Case
    {
        QString source;
        QString formatted;
    };
    // The default layout is formatted. Scalars and empty containers stay on one line, while each
    // element of a non-empty container goes on its own CR LF line, indented two spaces per level,
    // with no space after the colon.
    const Case roots[] = {
        {QStringLiteral("42"), QStringLiteral("42")},
        {QStringLiteral("\"s\""), QStringLiteral("\"s\"")},
        {QStringLiteral("[]"), QStringLiteral("[]")},
        {QStringLiteral("{}"), QStringLiteral("{}")},
        {QStringLiteral("[{}]"), QStringLiteral("[\r\n  {}\r\n]")},
        {QStringLiteral("{\"a\":[1]}"), QStringLiteral("{\r\n  \"a\":[\r\n    1\r\n  ]\r\n}")},
    };
    for (const Case &c : roots) {
        JsonNode node;
        ASSERT_TRUE(node.parse(c.source));
        EXPECT_EQ(node.toJson(), c.formatted) << c.source.toStdString();
    }
}

TEST(JsonNode, RejectsWhatIsNotOneJsonDocument)
{
    const char *bad[] = {"",    "{",   "{\"a\":1,}", "[1 2]",    "{} x",
                         "tru", "'a'", "{\"a\"}",    "[\"\\x\"]"};
    // Each text breaks a different rule: empty input, unclosed object, trailing comma, missing
    // comma, text after the document, truncated literal, single quotes, member without value,
    // unknown escape.
    for (const char *text : bad) {
        JsonNode node;
        node.add(QStringLiteral("old"), QStringLiteral("1"));
        EXPECT_FALSE(node.parse(QString::fromUtf8(text))) << text;
        // A failed parse empties the node, dropping the member it held before, instead of leaving
        // it unchanged.
        EXPECT_TRUE(node.isNull()) << text;
        EXPECT_EQ(node.count(), 0) << text;
    }
    // Invalid UTF-8 is not JSON text either.
    JsonNode node;
    EXPECT_FALSE(node.parseBytes(QByteArray("{\"a\":\"\xC3\x28\"}")));
}

TEST(JsonNode, ReadsEveryEncodingWithOrWithoutByteOrderMark)
{
    const QString text = QStringLiteral("{\"名称\":\"值 😀\",\"n\":12,\"list\":[true,null]}");
    struct Case
    {
        const char *label;
        QByteArray bytes;
    };
    // The same text, with a name and value outside ASCII and a character beyond the 16-bit range,
    // is written in each encoding; loadFromFile must read every one of them, taking UTF-8 when
    // there is no mark.
    const Case cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", utf8Bom() + text.toUtf8()},
        {"UTF-16LE with BOM", encode(text, QStringConverter::Utf16LE)},
        {"UTF-16BE with BOM", encode(text, QStringConverter::Utf16BE)},
        {"UTF-32LE with BOM", encode(text, QStringConverter::Utf32LE)},
    };
    // These checks confirm that the encoder wrote the little- and big-endian 16-bit marks, so
    // those cases test what their labels say.
    ASSERT_TRUE(cases[2].bytes.startsWith("\xFF\xFE"));
    ASSERT_TRUE(cases[3].bytes.startsWith("\xFE\xFF"));

    Sandbox sandbox;
    for (const Case &c : cases) {
        const QString path = WriteFile(sandbox.root() + QStringLiteral("/enc.json"), c.bytes);
        JsonNode node;
        ASSERT_TRUE(node.loadFromFile(path)) << c.label;
        EXPECT_EQ(node.valueText(QStringLiteral("名称")), QStringLiteral("值 😀")) << c.label;
        EXPECT_EQ(node.find(QStringLiteral("n"))->type(), JsonNode::Type::Number) << c.label;
        EXPECT_EQ(node.valueText(QStringLiteral("list")), QStringLiteral("[true,null]")) << c.label;
        // A successful load leaves no .bad copy next to the file.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad"))) << c.label;
    }
}

TEST(JsonNode, SavesFormattedUtf8WithByteOrderMarkAndReplacesAtomically)
{
    Sandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/HistoryDown.json");
    const QByteArray old("{\"old\":1}");
    WriteFile(path, old);
    // A second name for the old file: an atomic replace leaves its content alone,
    // writing into the file in place would change it.
    const QString link = sandbox.root() + QStringLiteral("/old-link.json");
    // ::link makes a hard link, a second directory entry for the same file; it must succeed for
    // the atomic-replace check below to mean anything.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

    const JsonNode node = buildFormattedFixture();
    ASSERT_TRUE(node.saveToFile(path));
    QFile fixture(fixturePath("formatted.json"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The saved bytes are the UTF-8 byte order mark followed by exactly the formatted fixture.
    EXPECT_EQ(ReadFile(path), utf8Bom() + fixture.readAll());
    EXPECT_EQ(ReadFile(link), old);
    // Only the saved file and the link remain, so no temporary file used for the replace is left
    // over.
    EXPECT_EQ(QDir(sandbox.root()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file is left behind";

    JsonNode again;
    ASSERT_TRUE(again.loadFromFile(path));
    EXPECT_EQ(again.toJson(), node.toJson());

    EXPECT_FALSE(node.saveToFile(sandbox.root() + QStringLiteral("/no/such/folder/x.json")));
}

TEST(JsonNode, UnreadableFileReadsEmptyAndIsKeptAside)
{
    Sandbox sandbox;
    const QString path = sandbox.root() + QStringLiteral("/Config.json");
    const QByteArray garbage("{\"dir\":\"/tmp\",  \x01 broken");
    WriteFile(path, garbage);
    // An older .bad copy is already there, to show that a new failure overwrites it.
    WriteFile(path + QStringLiteral(".bad"), "older bad copy");

    JsonNode node;
    node.add(QStringLiteral("before"), QStringLiteral("1"));
    // A failed load empties the node and moves the unreadable file to the same name plus .bad,
    // replacing the older copy, so the original path no longer exists.
    EXPECT_FALSE(node.loadFromFile(path));
    EXPECT_EQ(node.count(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadFile(path + QStringLiteral(".bad")), garbage);

    // The next save writes a fresh file and leaves the kept copy alone.
    node.add(QStringLiteral("dir"), QStringLiteral("/tmp"));
    ASSERT_TRUE(node.saveToFile(path));
    EXPECT_EQ(ReadFile(path + QStringLiteral(".bad")), garbage);

    // A missing file is simply empty; nothing is created.
    JsonNode missing;
    EXPECT_FALSE(missing.loadFromFile(sandbox.root() + QStringLiteral("/none.json")));
    EXPECT_EQ(missing.count(), 0);
    EXPECT_FALSE(QFile::exists(sandbox.root() + QStringLiteral("/none.json.bad")));

    // An empty file holds nothing worth keeping.
    const QString empty = WriteFile(sandbox.root() + QStringLiteral("/empty.json"), QByteArray());
    EXPECT_FALSE(missing.loadFromFile(empty));
    EXPECT_EQ(missing.count(), 0);
}

TEST(JsonNode, FindsMembersAfterRenameRemoveAndInsert)
{
    // Small objects are searched in place, large ones through a name index;
    // both must give the same answers after every kind of change.
    for (const int size : {5, 30, 300}) {
        SCOPED_TRACE(size);
        JsonNode node;
        for (int i = 0; i < size; ++i)
            node.addInt(QStringLiteral("k%1").arg(i), i);
        auto valueOf = [&](const QString &name) {
            const JsonNode *found = node.find(name);
            return found ? found->toInt64(-1) : -2;
        };
        ASSERT_EQ(valueOf(QStringLiteral("k3")), 3);

        // find returns a mutable pointer, so a rename made through it must update lookups: the new
        // name is found and the old one no longer is.
        node.find(QStringLiteral("k3"))->setName(QStringLiteral("renamed"));
        EXPECT_EQ(valueOf(QStringLiteral("renamed")), 3);
        EXPECT_EQ(valueOf(QStringLiteral("k3")), -2);

        // Renamed onto an existing name: the earlier member is the one found.
        node.at(4).setName(QStringLiteral("k1"));
        EXPECT_EQ(valueOf(QStringLiteral("k1")), 1);
        EXPECT_EQ(valueOf(QStringLiteral("k4")), -2);
        // Removing index 1, the original k1, leaves the renamed k4 as the only k1, so the lookup
        // now gives 4.
        node.remove(1);
        EXPECT_EQ(valueOf(QStringLiteral("k1")), 4);
        EXPECT_EQ(valueOf(QStringLiteral("k2")), 2);

        JsonNode extra(QStringLiteral("k2"));
        extra.setInt(100);
        // Inserting at the front shifts every member one place, so k0 moves to index 1; the new k2
        // comes before the old one and wins the lookup.
        node.insertCopy(0, extra);
        EXPECT_EQ(valueOf(QStringLiteral("k2")), 100);
        EXPECT_EQ(node.indexOf(QStringLiteral("k0")), 1);

        node.addInt(QStringLiteral("k0"), 200); // a duplicate at the end
        EXPECT_EQ(valueOf(QStringLiteral("k0")), 0);
        // Removal by name takes the earlier k0, now at index 1, after which the appended 200
        // answers.
        EXPECT_TRUE(node.remove(QStringLiteral("k0")));
        EXPECT_EQ(valueOf(QStringLiteral("k0")), 200);

        node.addInt(QStringLiteral("fresh"), 7);
        EXPECT_EQ(valueOf(QStringLiteral("fresh")), 7);
        EXPECT_EQ(node.indexOf(QStringLiteral("fresh")), node.count() - 1);
        EXPECT_EQ(valueOf(QStringLiteral("renamed")), 3);
        // The last original member shows that lookups still reach the end after all the shifts;
        // with 5 members k4 was renamed, so that case is skipped.
        if (size > 5) {
            EXPECT_EQ(valueOf(QStringLiteral("k%1").arg(size - 1)), size - 1);
        }

        // After clear, find must answer nullptr for a name that was present, and a fresh add must
        // be found again.
        node.clear();
        EXPECT_EQ(node.find(QStringLiteral("fresh")), nullptr);
        node.addInt(QStringLiteral("fresh"), 8);
        EXPECT_EQ(valueOf(QStringLiteral("fresh")), 8);
    }
}

TEST(JsonNode, ParsedLargeObjectFindsFirstDuplicate)
{
    QString text = QStringLiteral("{");
    // Names repeat every 30 members, so m0 to m9 appear twice, at indexes i and i + 30, and
    // lookups on the parsed object must return the first.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("\"m%1\":%1,").arg(i % 30);
    text += QStringLiteral("\"last\":true}");
    JsonNode node;
    ASSERT_TRUE(node.parse(text));
    EXPECT_EQ(node.count(), 41);
    EXPECT_EQ(node.find(QStringLiteral("m5"))->toInt64(), 5);
    EXPECT_EQ(node.indexOf(QStringLiteral("m5")), 5);
    EXPECT_EQ(node.indexOf(QStringLiteral("last")), 40);
}

TEST(JsonNode, CopiesAreDeepAndSelfAssignmentIsSafe)
{
    JsonNode root;
    ASSERT_TRUE(root.parse(QStringLiteral("{\"a\":{\"b\":[1,2,{\"c\":3}]},\"d\":4}")));
    // The copy constructor copies the whole tree: setting c to 9 in the copy leaves the original's
    // 3, and the copy's members have the copy as their parent.
    JsonNode copy(root);
    copy.find(QStringLiteral("a"))
        ->child(QStringLiteral("b"))
        .at(2)
        .child(QStringLiteral("c"))
        .setInt(9);
    EXPECT_EQ(root.findPath(QStringLiteral("a/b"))->text(), QStringLiteral("[1,2,{\"c\":3}]"));
    EXPECT_EQ(copy.findPath(QStringLiteral("a/b"))->text(), QStringLiteral("[1,2,{\"c\":9}]"));
    EXPECT_EQ(copy.find(QStringLiteral("a"))->parent(), &copy);

    // Replacing a node by one of its own descendants.
    root.assign(*root.findPath(QStringLiteral("a/b")));
    EXPECT_EQ(compact(root), QStringLiteral("[1,2,{\"c\":3}]"));
    // Assigning a node to itself leaves its content and its children's parent pointers unchanged.
    root.assign(root);
    EXPECT_EQ(compact(root), QStringLiteral("[1,2,{\"c\":3}]"));
    EXPECT_EQ(root.at(2).parent(), &root);

    EXPECT_EQ(copy.findPath(QStringLiteral("a/x/y")), nullptr);
    // child returns the member with that name, adding a null member when there is none, so a
    // second call gets the same node.
    JsonNode &made = copy.child(QStringLiteral("new"));
    EXPECT_TRUE(made.isNull());
    EXPECT_EQ(&copy.child(QStringLiteral("new")), &made);
}

TEST(JsonNode, DeepNestingIsRefusedNotFatal)
{
    // Nesting 200000 levels deep must make parsing fail and leave the node null; the unclosed
    // braces below must fail as well.
    const int depth = 200000;
    const QByteArray deep = QByteArray(depth, '[') + QByteArray(depth, ']');
    JsonNode node;
    EXPECT_FALSE(node.parseBytes(deep));
    EXPECT_TRUE(node.isNull());
    EXPECT_FALSE(node.parse(QString::fromLatin1(QByteArray(depth, '{'))));

    // Ordinary documents nest a few levels; a few hundred is still fine.
    const QByteArray fine = QByteArray(200, '[') + "1" + QByteArray(200, ']');
    ASSERT_TRUE(node.parseBytes(fine));
    EXPECT_EQ(node.toUtf8(JsonNode::Layout::Compact), fine);
}

TEST(JsonNode, AByteOrderMarkInsideATextIsKept)
{
    // At the start of a document it is a mark; inside a text, a character.
    const QString value = QStringLiteral("\uFEFF\uFEFF/tmp");
    JsonNode node;
    // The leading mark of the document is dropped, while the same bytes inside the name and the
    // value are kept as U+FEFF characters: one in the name, two in the value.
    ASSERT_TRUE(node.parseBytes(QByteArray("\xEF\xBB\xBF{\"\xEF\xBB\xBF" "d\":\"\xEF\xBB\xBF\xEF\xBB\xBF/tmp\"}")));
    EXPECT_EQ(node.valueText(QStringLiteral("\uFEFF" "d")), value);
    JsonNode again;
    ASSERT_TRUE(again.parseBytes(node.toUtf8(JsonNode::Layout::Compact)));
    EXPECT_EQ(again.toUtf8(JsonNode::Layout::Compact), node.toUtf8(JsonNode::Layout::Compact));
}
