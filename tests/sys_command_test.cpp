/*
 * Tests RunCommand and RunCaptured inside a Sandbox: exit codes and output of typical commands,
 * zero bytes in the output, the working folder, quoting with platform::shellQuote, event
 * processing while a command runs, large output, and the exception RunCaptured raises. A failed
 * command is expected to return 59 with output made of a stamp, "-ShellErr: " and the remaining
 * text.
 */
#include "sys/CommandRunner.h"

#include "platform/Shell.h"
#include "support/Sandbox.h"
#include "sys_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A date and time made of four digits, then two-digit fields, as the stamp before -ShellErr is
// written.
const QString Stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");

bool matchesWhole(const QString &pattern, const QString &text)
{
    // Anchored with \A and \z, with dot matching newlines, so the pattern must cover the whole
    // output, newlines included; an empty pattern matches only empty output.
    return QRegularExpression(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

} // namespace

TEST(CommandRunner, ResultsOfTypicalCommands)
{
    Sandbox sandbox;
    struct Case
    {
        QString command;
        int code;
        QString outputPattern; // the whole output, as a regular expression
    };
    // The cases show the output is trimmed of surrounding blank lines, spaces and carriage
    // returns, with stdout and stderr merged in order.
    const Case cases[] = {
        {QStringLiteral("true"), 0, QString()},
        {QStringLiteral("printf 'ok\\n'"), 0, QStringLiteral("ok")},
        {QStringLiteral("printf '\\n  padded \\r\\n\\n'"), 0, QStringLiteral("padded")},
        {QStringLiteral("echo out; echo err >&2"), 0, QStringLiteral("out\\nerr")},
        {QStringLiteral("printf '中文'"), 0, QStringLiteral("中文")},
        {QStringLiteral("echo kept # a comment"), 0, QStringLiteral("kept")},
        {QStringLiteral("echo 'bad thing happened' >&2; exit 1"), 59,
         Stamp + QStringLiteral("-ShellErr: bad thing happened")},
        {QStringLiteral("exit 1"), 59, Stamp + QStringLiteral("-ShellErr: ")},
        // A shell exit is a failure like any other exit code.
        {QStringLiteral("exit 3"), 59, Stamp + QStringLiteral("-ShellErr: ")},
        {QStringLiteral("no-such-command-velmo2"), 59,
         Stamp + QStringLiteral("-ShellErr: .*no-such-command-velmo2.*not found")},
        // The marker is the one failure test, even in the output of a success.
        {QStringLiteral("echo 'before **#11021#** after'"), 59,
         Stamp + QStringLiteral("-ShellErr: before  after")},
        {QStringLiteral("echo '**#11021#**'"), 59, Stamp + QStringLiteral("-ShellErr: ")},
    };
    // The command text goes into each failure message, so a failing case can be told apart.
    for (const Case &c : cases) {
        const CommandResult result = RunCommand(c.command);
        EXPECT_EQ(result.code, c.code) << c.command.toStdString();
        EXPECT_TRUE(matchesWhole(c.outputPattern, result.output))
            << c.command.toStdString() << " gave [" << result.output.toStdString() << "]";
    }
}

TEST(CommandRunner, ZeroByteCutsTheRestOfItsChunk)
{
    Sandbox sandbox;
    // One write of 300 bytes: the first chunk holds bytes 0..254 with a zero at
    // 100, so bytes 101..254 are lost; the second chunk (255..299) is kept.
    const QString command = QStringLiteral("printf '%1\\000%2%3'")
                                .arg(QString(100, QLatin1Char('A')), QString(154, QLatin1Char('B')),
                                     QString(45, QLatin1Char('C')));
    const CommandResult result = RunCommand(command);
    EXPECT_EQ(result.code, 0);
    // 145 characters are expected, because the B's that follow the zero in the first chunk are
    // dropped.
    EXPECT_EQ(result.output, QString(100, QLatin1Char('A')) + QString(45, QLatin1Char('C')));
}

TEST(CommandRunner, RunsInTheConfigFolderAndCreatesIt)
{
    Sandbox sandbox;
    const CommandResult result = RunCommand(QStringLiteral("pwd -P"));
    EXPECT_EQ(result.code, 0);
    // -P resolves symlinks, so the output is compared with the canonical config folder.
    EXPECT_EQ(result.output, QFileInfo(sandbox.configHome()).canonicalFilePath());

    // Removing the folder checks that RunCommand creates it again before running.
    ASSERT_TRUE(QDir(sandbox.configHome()).removeRecursively());
    const CommandResult fresh = RunCommand(QStringLiteral("echo ran"));
    EXPECT_EQ(fresh.code, 0);
    EXPECT_EQ(fresh.output, QStringLiteral("ran"));
    EXPECT_TRUE(QFileInfo(sandbox.configHome()).isDir());
}

TEST(CommandRunner, QuotedWordsReachTheCommandUnchanged)
{
    Sandbox sandbox;
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("two words"),
        QStringLiteral("it's"),
        QStringLiteral("\"double\" and 'single'"),
        QStringLiteral("$HOME `id` $(id)"),
        QStringLiteral("a\\b\\\\c"),
        QStringLiteral("semi;colon|pipe&amp>out<in"),
        QStringLiteral("first\nsecond"),
        QStringLiteral("*"),
        QStringLiteral("**#11021"),
        QStringLiteral("下载 目录"),
    };
    for (const QString &text : texts) {
        const CommandResult result =
            RunCommand(QStringLiteral("printf '%s' ") + platform::shellQuote(text));
        EXPECT_EQ(result.code, 0) << text.toStdString();
        EXPECT_EQ(result.output, text);
    }
    // An empty string must still quote to one empty argument, which gives [].
    EXPECT_EQ(RunCommand(QStringLiteral("printf '[%s]' ") + platform::shellQuote(QString())).output,
              QStringLiteral("[]"));

    // A file whose path holds blanks and both kinds of quotes.
    const QString folder = sandbox.root() + QStringLiteral("/dir with blanks");
    const QString path = WriteFile(folder + QStringLiteral("/it's a \"test\" file.txt"), "content");
    const CommandResult cat = RunCommand(QStringLiteral("cat ") + platform::shellQuote(path));
    EXPECT_EQ(cat.code, 0);
    EXPECT_EQ(cat.output, QStringLiteral("content"));
}

TEST(CommandRunner, KeepsEventsFlowingWhileItWaits)
{
    Sandbox sandbox;
    bool timerFired = false;
    bool commandDone = false;
    bool firedBeforeDone = false;
    // The timer at 100 ms can fire during the one-second sleep only if RunCommand processes events
    // while it waits.
    QTimer::singleShot(100, [&] {
        timerFired = true;
        firedBeforeDone = !commandDone;
    });
    const CommandResult result = RunCommand(QStringLiteral("sleep 1; echo slept"));
    commandDone = true;
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.output, QStringLiteral("slept"));
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(firedBeforeDone);
}

TEST(CommandRunner, CapturesLargeOutput)
{
    Sandbox sandbox;
    const CommandResult result = RunCommand(QStringLiteral("seq 1 50000"));
    EXPECT_EQ(result.code, 0);
    const QStringList lines = result.output.split(QLatin1Char('\n'));
    // Exactly 50000 lines, with no trailing empty line, since the output is trimmed.
    ASSERT_EQ(lines.size(), 50000);
    EXPECT_EQ(lines.first(), QStringLiteral("1"));
    EXPECT_EQ(lines.last(), QStringLiteral("50000"));
}

TEST(CommandRunner, InnerStepRaisesOnTheMarker)
{
    Sandbox sandbox;
    // Unlike RunCommand, RunCaptured keeps the trailing newline and takes a working folder.
    EXPECT_EQ(RunCaptured(QStringLiteral("echo hi"), sandbox.root()), QStringLiteral("hi\n"));
    try {
        // false makes the command fail; the runtime_error raised carries the stamped message with
        // the output nope.
        RunCaptured(QStringLiteral("echo nope; false"), sandbox.root());
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(
            matchesWhole(Stamp + QStringLiteral("-ShellErr: nope"), QString::fromUtf8(e.what())))
            << e.what();
    }
}
