#pragma once

#include "sys/Json.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Debian's chromium, headless in a temporary profile, with an unpacked
// extension loaded and driven over the DevTools protocol on a pipe (fds 3
// and 4 in the browser). Every wait processes events, so a window in the
// test process keeps answering meanwhile.
class Chromium
{
public:
    // The browser's executable, "" when none is installed.
    static QString executable();

    Chromium(const QString &profile, const QString &extensionFolder);
    ~Chromium(); // ends the browser
    Chromium(const Chromium &) = delete;
    Chromium &operator=(const Chromium &) = delete;

    bool started() const { return m_started; }
    // A protocol call; its "result", null on an error or after timeoutMs.
    JsonNode call(const QString &method, const JsonNode &params, const QString &session = QString(),
                  int timeoutMs = 15000);
    // Attaches to the first target of that type whose address starts with
    // urlPrefix, waiting for it; the session id, "" when none came.
    QString attach(const QString &type, const QString &urlPrefix, int timeoutMs = 20000);
    // Evaluates expression (awaiting a promise) in a session; the value.
    JsonNode evaluate(const QString &session, const QString &expression, int timeoutMs = 30000);
    // What the browser wrote to its standard output and error.
    QByteArray log() const;

private:
    QProcess m_process;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    QByteArray m_buffer;
    int m_nextId = 1;
    bool m_started = false;
};
