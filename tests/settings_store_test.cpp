/*
 * Tests the settings store through its free functions. GetOrSet stores a value and returns what is
 * kept, ReadSetting and ReadSettingAsInteger read values back, and SettingsFilePath names the file
 * inside the sandbox's config folder. The fixture builds a fresh Sandbox for each test, so every
 * case starts with no settings file. FileStamp and modeOf inspect the file on disk through stat,
 * which lets a test tell a skipped write from a rewrite and check its permission bits. The cases
 * cover exact text round trips, the read-only sentinel, integer parsing, unreadable files moved
 * aside, and writers on two threads.
 */
#include "store/SettingsStore.h"

#include "support/Sandbox.h"
#include "sys_printers.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Given as the value to GetOrSet, this reads without writing: the tests expect the stored value
// back, or empty, and no change to the file.
const QString Sentinel = QLatin1String(ReadOnlySentinel);

// Identity and time of the file as it stands; any rewrite changes one of them.
struct FileStamp
{
    bool exists = false;
    ino_t inode = 0;
    timespec modified{};
    QByteArray content;

    // When stat cannot reach the path, the stamp keeps exists false and zero fields, so two
    // missing files compare equal.
    static FileStamp of(const QString &path)
    {
        FileStamp stamp;
        struct stat info = {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return stamp;
        stamp.exists = true;
        stamp.inode = info.st_ino;
        stamp.modified = info.st_mtim;
        stamp.content = ReadFile(path);
        return stamp;
    }
    bool operator==(const FileStamp &o) const
    {
        // timespec has no operator==, so seconds and nanoseconds are compared separately; a
        // rewrite within the same nanosecond is still caught by content.
        return exists == o.exists && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && content == o.content;
    }
};

mode_t modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Keeps only the permission bits and drops the file type, so 0600 can be compared directly; a
    // failed stat gives 0, which never equals 0600.
    return info.st_mode & 07777;
}

class SettingsStore : public ::testing::Test
{
protected:
    // As a member, a new Sandbox is built before each test and destroyed after it; the first test
    // checks path() against its configHome.
    Sandbox sandbox;
    QString path() const { return SettingsFilePath(); }
};

} // namespace

TEST_F(SettingsStore, LivesInTheConfigFolder)
{
    EXPECT_EQ(path(), sandbox.configHome() + QStringLiteral("/Zirora.conf"));
}

TEST_F(SettingsStore, ReadOnFreshSystemCreatesNoValue)
{
    // With nothing stored, the sentinel read returns empty and leaves no Dir entry in the file.
    EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), Sentinel), QString());
    EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), QString());
    EXPECT_FALSE(ReadFile(path()).contains("Dir"));

    // Another value written later does not bring this one into being.
    GetOrSet(QStringLiteral("AppPID"), QStringLiteral("42"));
    EXPECT_FALSE(ReadFile(path()).contains("Dir"));
    EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), QString());
}

TEST_F(SettingsStore, StoresAndWritesOnlyWhenTheTextDiffers)
{
    const QString folder = QStringLiteral("/home/user/下载");
    EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), folder), folder);
    EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), folder);
    const FileStamp written = FileStamp::of(path());
    ASSERT_TRUE(written.exists);

    QThread::msleep(20); // a rewrite would now carry a different time
    EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), folder), folder);
    EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), folder);
    EXPECT_TRUE(FileStamp::of(path()) == written) << "an equal write must not touch the file";

    // Comparison is exact: a change of letter case is a change.
    EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), QStringLiteral("/home/user/DOWN")),
              QStringLiteral("/home/user/DOWN"));
    // The different text forces a write, so the stamp taken earlier no longer matches.
    EXPECT_FALSE(FileStamp::of(path()) == written);
    // Names are exact too.
    EXPECT_EQ(ReadSetting(QStringLiteral("dir")), QString());
}

TEST_F(SettingsStore, EmptyValue)
{
    // Missing value and empty value read the same: nothing is written.
    EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), QString()), QString());
    // An empty value with nothing stored does not even create the file.
    EXPECT_FALSE(QFile::exists(path()));

    GetOrSet(QStringLiteral("Dir"), QStringLiteral("/srv/down"));
    // An empty value written over a stored one clears it.
    EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), QString()), QString());
    EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), QString());
}

TEST_F(SettingsStore, KeepsEveryTextExactly)
{
    // Each text holds characters that an INI-style writer could quote, escape, split as a list or
    // read as a typed @Variant; every one must come back unchanged.
    const QString texts[] = {
        QStringLiteral("D:\\Down"),
        QStringLiteral("  leading and trailing blanks  "),
        QStringLiteral("进程启动失败:\rengine said no"),
        QStringLiteral("{\r\n  \"0\":\"/tmp/a b.torrent\",\r\n  \"1\":123\r\n}"),
        QStringLiteral("a=b;c#d [section] %41"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("1,2,3"),
        QStringLiteral("a, b"),
        QStringLiteral("@Variant(junk)"),
        QStringLiteral("@@"),
        QStringLiteral("true"),
        QStringLiteral("tab\there"),
        QStringLiteral("**#"),
        QString(4000, QLatin1Char('x')),
    };
    // Each text is stored under its own name, value-0 upward, so the second loop finds it again
    // with the same counter.
    int n = 0;
    for (const QString &text : texts) {
        const QString name = QStringLiteral("value-%1").arg(n++);
        EXPECT_EQ(GetOrSet(name, text), text);
        EXPECT_EQ(ReadSetting(name), text);
    }
    // All of them survive a fresh reader.
    n = 0;
    for (const QString &text : texts)
        EXPECT_EQ(ReadSetting(QStringLiteral("value-%1").arg(n++)), text);
    // Engine option names keep their dashes.
    GetOrSet(QStringLiteral("max-overall-download-limit"), QStringLiteral("1M"));
    EXPECT_EQ(ReadSetting(QStringLiteral("max-overall-download-limit")), QStringLiteral("1M"));
}

TEST_F(SettingsStore, SentinelIsNeverStored)
{
    GetOrSet(QStringLiteral("ExecMsg"), QStringLiteral("old"));
    EXPECT_EQ(GetOrSet(QStringLiteral("ExecMsg"), Sentinel), QStringLiteral("old"));
    EXPECT_EQ(ReadSetting(QStringLiteral("ExecMsg")), QStringLiteral("old"));
}

TEST_F(SettingsStore, ReadsIntegers)
{
    struct Case
    {
        QString stored;
        qint64 expected;
    };
    // Text that is not a whole number, or that is too large for 64 bits (the 20-digit case exceeds
    // 9223372036854775807), reads as 0, and so does an empty value.
    const Case cases[] = {
        {QStringLiteral("94558023"), 94558023},
        {QStringLiteral("123456789012345"), 123456789012345LL},
        {QStringLiteral("-5"), -5},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("12abc"), 0},
        {QStringLiteral("99999999999999999999"), 0},
        {QString(), 0},
    };
    for (const Case &c : cases) {
        // One name is rewritten for each case, so each read sees only that case's text.
        GetOrSet(QStringLiteral("AppHandle"), c.stored);
        EXPECT_EQ(ReadSettingAsInteger(QStringLiteral("AppHandle")), c.expected)
            << c.stored.toStdString();
    }
    EXPECT_EQ(ReadSettingAsInteger(QStringLiteral("NeverWritten")), 0);
}

TEST_F(SettingsStore, FileIsReadableByTheUserOnly)
{
    // Under umask 022 a new file would get 0644, so a result of 0600 shows the store sets the mode
    // itself; the old mask is restored at the end.
    const mode_t old = ::umask(022);
    GetOrSet(QStringLiteral("AppPID"), QStringLiteral("1"));
    EXPECT_EQ(modeOf(path()), mode_t(0600));
    GetOrSet(QStringLiteral("AppPID"), QStringLiteral("2"));
    EXPECT_EQ(modeOf(path()), mode_t(0600));

    // A file that was opened up by someone is closed again on the next write.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    GetOrSet(QStringLiteral("AppPID"), QStringLiteral("3"));
    EXPECT_EQ(modeOf(path()), mode_t(0600));
    ::umask(old);
}

TEST_F(SettingsStore, UnreadableFileIsKeptAside)
{
    // Three malformed files. The first is given an explicit length of 20 because it holds zero
    // bytes that would otherwise end the literal.
    const QByteArray samples[] = {
        QByteArray("\x00\x01\x02\xff\xfe junk [[[ =\n\x80\x81", 20),
        QByteArray("[Zirora\nDir=/broken\n"),
        QByteArray("\xC3\x28 not text\n"),
    };
    for (const QByteArray &garbage : samples) {
        // Removes the .bad left by the previous sample, so each check sees only this sample's
        // bytes.
        QFile::remove(path() + QStringLiteral(".bad"));
        WriteFile(path(), garbage);
        EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), QString());
        // Once the new value is stored, the unreadable file must sit at path.bad byte for byte,
        // and Dir must read back from the fresh file.
        EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), QStringLiteral("/new")), QStringLiteral("/new"));
        EXPECT_EQ(ReadFile(path() + QStringLiteral(".bad")), garbage);
        EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), QStringLiteral("/new"));
    }
}

TEST_F(SettingsStore, ValueThatIsNotTextReadsEmptyAndIsOverwritten)
{
    // Dir holds a typed @Variant rather than plain text. It reads empty, while AppPID beside it
    // still reads 7, and overwriting Dir keeps AppPID.
    WriteFile(path(), "[Zirora]\nDir=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1)\nAppPID=7\n");
    EXPECT_EQ(ReadSetting(QStringLiteral("Dir")), QString());
    EXPECT_EQ(ReadSetting(QStringLiteral("AppPID")), QStringLiteral("7"));
    EXPECT_EQ(GetOrSet(QStringLiteral("Dir"), QStringLiteral("/x")), QStringLiteral("/x"));
    EXPECT_EQ(ReadSetting(QStringLiteral("AppPID")), QStringLiteral("7"));
}

TEST_F(SettingsStore, WritersOnTwoThreadsLoseNothing)
{
    // The refresh worker records engine failures while the UI thread stores its own values.
    constexpr int PerThread = 40;
    // Each writer stores PerThread distinct names under its own prefix, so a lost update shows as
    // a missing or wrong value in the check below.
    auto writer = [](const QString &prefix) {
        return QThread::create([prefix] {
            for (int i = 0; i < PerThread; ++i)
                GetOrSet(prefix + QString::number(i), QStringLiteral("v%1").arg(i));
        });
    };
    QThread *a = writer(QStringLiteral("a"));
    QThread *b = writer(QStringLiteral("b"));
    a->start();
    b->start();
    a->wait();
    b->wait();
    // Both threads have finished in wait() above, so deleting their objects here is ordered after
    // all writes.
    delete a;
    delete b;
    for (int i = 0; i < PerThread; ++i) {
        EXPECT_EQ(ReadSetting(QStringLiteral("a%1").arg(i)), QStringLiteral("v%1").arg(i));
        EXPECT_EQ(ReadSetting(QStringLiteral("b%1").arg(i)), QStringLiteral("v%1").arg(i));
    }
}
