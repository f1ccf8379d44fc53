#pragma once

#include <QString>
#include <QStringList>

// A process that the program takes for its engine: a copy of /bin/sh placed
// at the engine's path, idling, with the given arguments on its command line
// (e.g. "--rpc-listen-port=<port of an HttpServer>"). It lets a test point
// the RPC client at a server that misbehaves in ways aria2 never does.
class StandInEngine
{
public:
    // Replaces the file at enginePath and waits until the process shows up.
    // The program sends only to a port whose listener the engine holds: the
    // stand-in inherits listener (e.g. HttpServer::listeningDescriptor()), as
    // if it listened there itself.
    StandInEngine(const QString &enginePath, const QStringList &arguments, qintptr listener = -1);
    // Ends the process and removes the file, so the next lookup copies the real engine.
    ~StandInEngine();
    StandInEngine(const StandInEngine &) = delete;
    StandInEngine &operator=(const StandInEngine &) = delete;

    qint64 pid() const { return m_pid; }

private:
    QString m_path;
    qint64 m_pid = 0;
};
