#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Drives a program's windows on the X display as a user does: pointer and
// keyboard through xdotool (XTEST), window titles, screenshots through ImageMagick's import.

struct CommandResult
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

CommandResult RunCommand(const QString &program, const QStringList &arguments,
                         int timeoutMs = 15000);

namespace x11 {

// Runs xdotool; true when it exited with 0.
bool Xdo(const QStringList &arguments);

// Visible windows whose whole title is title, as X window ids.
QList<quint64> WindowsNamed(const QString &title);
QString WindowName(quint64 window);
// Position and size on the screen; an empty rectangle when unknown.
QRect Geometry(quint64 window);
// Top left corner of the window's content on the screen. Unlike Geometry it
// holds under a window manager's frame too (xdotool counts the frame twice
// there); it moves the pointer to that corner.
QPoint ContentOrigin(quint64 window);
// Number of visible windows with the process's _NET_WM_PID (menus included).
int VisibleWindowsOf(qint64 pid);

// Polls for a visible window titled title other than those in except; 0 when none came.
quint64 WaitForWindow(const QString &title, int timeoutMs, const QList<quint64> &except = {});
bool WaitUntilGone(quint64 window, int timeoutMs);
bool WaitForName(quint64 window, const QString &title, int timeoutMs);

// Gives the window the keyboard focus and waits until it has it.
bool Focus(quint64 window);
void Click(int x, int y, int button = 1, int repeat = 1);
void Key(const QString &keys);
void Type(const QString &text);

// Screenshot of one window (0: the whole screen) into path; true on success.
bool Screenshot(quint64 window, const QString &path);

} // namespace x11
