#pragma once

#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG folders into a fresh temporary folder and gives the
// engine a port of its own, so a test never touches the user's files or a
// running engine. Ends any engine started from the sandbox when it goes away.
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString configHome() const { return home() + QStringLiteral("/.config"); }
    QString baseDir() const { return dataHome() + QStringLiteral("/Velmo2"); }
    QString enginePath() const { return baseDir() + QStringLiteral("/aria2c"); }
    int port() const { return m_port; }

    // Ends the sandbox's engine, if one runs (SIGTERM, then SIGKILL).
    void stopEngine() const;

private:
    QTemporaryDir m_dir;
    int m_port = 0;
    QByteArray m_saved[6];
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeLocalPort();
// Writes bytes to path, creating folders; returns path.
QString WriteFile(const QString &path, const QByteArray &bytes);
// size bytes of noise, for payloads no compression or guess can shortcut.
QByteArray RandomBytes(int size);
QByteArray ReadFile(const QString &path);
