/*
 * Drives an X11 desktop for end-to-end tests by running command-line tools as child processes and
 * parsing their text output. RunCommand is the one process runner. Most helpers in the x11
 * namespace build an xdotool argument list, run it, and then either check the exit code or parse
 * window ids, KEY=value lines or names from standard output. The Wait and Focus helpers repeat
 * such queries in a polling loop that sleeps 100 ms between tries until a condition holds or the
 * timeout passes.
 */
#include "X11Driver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

// Returns a default CommandResult when the program does not start within 5 s or runs past
// timeoutMs. On timeout the child is killed and given 2 s to exit. Output is read only after the
// process has ended.
CommandResult RunCommand(const QString &program, const QStringList &arguments, int timeoutMs)
{
    CommandResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return result;
    // Closing stdin makes a child that reads input see end of file instead of blocking until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    // finished is false when the child crashed, even though exitCode is still filled in.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

namespace x11 {

namespace {

constexpr int PollMs = 100;

// The condition is checked before the first sleep, so an already-true condition returns at once.
// The last check can land just after the deadline, so the total wait may exceed timeoutMs by one
// poll interval plus the condition's own run time.
template <typename Condition> bool poll(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(PollMs);
    }
}

// Each line that parses as an unsigned integer after trimming becomes an id, and other lines are
// skipped. Failed or empty output therefore yields an empty list.
QList<quint64> idsOf(const QString &out)
{
    QList<quint64> ids;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint64 id = line.trimmed().toULongLong(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

// Escapes regex metacharacters and anchors both ends so that xdotool's --name search matches the
// whole title literally. For example, "a.b (1)" becomes "^a\.b \(1\)$", which no longer matches
// "axb 1" or "my a.b (1)".
QString anchoredPattern(const QString &title)
{
    QString pattern;
    for (const QChar c : title) {
        if (QStringLiteral("\\^$.|?*+()[]{}").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return QLatin1Char('^') + pattern + QLatin1Char('$');
}

} // namespace

bool Xdo(const QStringList &arguments)
{
    const CommandResult r = RunCommand(QStringLiteral("xdotool"), arguments);
    return r.finished && r.exitCode == 0;
}

QList<quint64> WindowsNamed(const QString &title)
{
    const CommandResult r = RunCommand(QStringLiteral("xdotool"),
                                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), anchoredPattern(title)});
    return idsOf(r.out);
}

QString WindowName(quint64 window)
{
    const CommandResult r = RunCommand(QStringLiteral("xdotool"),
                                       {QStringLiteral("getwindowname"), QString::number(window)});
    // Gives an empty string when xdotool exits non-zero.
    return r.exitCode == 0 ? r.out.trimmed() : QString();
}

QRect Geometry(quint64 window)
{
    const CommandResult r =
        RunCommand(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                               QStringLiteral("--shell"), QString::number(window)});
    // Keys missing from the output leave their field at 0, so a failed query yields an empty QRect
    // at the origin.
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (name == QLatin1String("X"))
            x = value;
        else if (name == QLatin1String("Y"))
            y = value;
        else if (name == QLatin1String("WIDTH"))
            w = value;
        else if (name == QLatin1String("HEIGHT"))
            h = value;
    }
    return QRect(x, y, w, h);
}

// Moves the pointer to the window's local (0,0) and reads the pointer position back, which gives
// the screen coordinate of the window's top-left corner. As a side effect, the mouse stays there.
// Returns a null point if the move fails.
QPoint ContentOrigin(quint64 window)
{
    if (!Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
              QStringLiteral("0"), QStringLiteral("0")}))
        return QPoint();
    const CommandResult r = RunCommand(
        QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    int x = 0, y = 0;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("X=")))
            x = line.mid(2).toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            y = line.mid(2).toInt();
    }
    return QPoint(x, y);
}

int VisibleWindowsOf(qint64 pid)
{
    const CommandResult r = RunCommand(QStringLiteral("xdotool"),
                                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(pid)});
    return int(idsOf(r.out).size());
}

// Returns 0 if no matching window outside except appears before the timeout. Passing earlier ids
// in except lets a caller wait for a second window with the same title.
quint64 WaitForWindow(const QString &title, int timeoutMs, const QList<quint64> &except)
{
    quint64 found = 0;
    poll(
        [&] {
            for (const quint64 id : WindowsNamed(title)) {
                if (!except.contains(id)) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool WaitUntilGone(quint64 window, int timeoutMs)
{
    return poll(
        [&] {
            // Lists every visible window of any name, so the condition holds once the id is no
            // longer visible.
            const CommandResult r =
                RunCommand(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral(".*")});
            return !idsOf(r.out).contains(window);
        },
        timeoutMs);
}

bool WaitForName(quint64 window, const QString &title, int timeoutMs)
{
    return poll([&] { return WindowName(window) == title; }, timeoutMs);
}

// While another window has focus, each try asks xdotool to focus the target and checks again on
// the next poll, for up to 5 s.
bool Focus(quint64 window)
{
    return poll(
        [&] {
            const CommandResult r =
                RunCommand(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
            if (r.out.trimmed().toULongLong() == window)
                return true;
            Xdo({QStringLiteral("windowfocus"), QString::number(window)});
            return false;
        },
        5000);
}

// --sync waits until the pointer has actually moved before clicking. A repeat of 2 sends two
// clicks 120 ms apart. Failures of either command are ignored.
void Click(int x, int y, int button, int repeat)
{
    Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
         QString::number(y)});
    Xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
         QStringLiteral("--delay"), QStringLiteral("120"), QString::number(button)});
}

void Key(const QString &keys)
{
    Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), keys});
}

void Type(const QString &text)
{
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// A window of 0 selects the root window, so the whole screen is captured. Uses ImageMagick's
// import with a 30 s timeout.
bool Screenshot(quint64 window, const QString &path)
{
    const QString id = window == 0 ? QStringLiteral("root") : QString::number(window);
    const CommandResult r =
        RunCommand(QStringLiteral("import"), {QStringLiteral("-window"), id, path}, 30000);
    return r.finished && r.exitCode == 0;
}

} // namespace x11
