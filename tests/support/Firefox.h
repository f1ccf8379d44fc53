#pragma once

#include "sys/Json.h"

#include <QProcess>
#include <QString>
#include <QTcpSocket>

// Debian's firefox-esr, headless in a fresh profile that sends nothing
// beyond loopback, driven over Marionette (length-prefixed JSON on a port of
// 127.0.0.1 the browser picks and writes into the profile). Every wait
// processes events, so a window in the test process keeps answering meanwhile.
class Firefox
{
public:
    // The browser's executable, "" when none is installed.
    static QString executable();
    // The fixed address of an extension's pages in every profile made here.
    static QString extensionBase();

    // Starts the browser on profile (made here) and opens a session.
    explicit Firefox(const QString &profile);
    ~Firefox(); // ends the browser
    Firefox(const Firefox &) = delete;
    Firefox &operator=(const Firefox &) = delete;

    bool started() const { return m_started; }
    // A Marionette command; its answer, null on an error (see error()) or
    // after timeoutMs.
    JsonNode command(const QString &name, const JsonNode &params, int timeoutMs = 30000);
    // The same with no parameters.
    JsonNode command(const QString &name) { return command(name, JsonNode()); }
    // Runs script in the current tab (or in the browser itself after
    // "Marionette:SetContext" chrome); its "value".
    JsonNode script(const QString &source, int timeoutMs = 30000);
    // Installs the unpacked extension in folder for this session, unsigned;
    // its id, "" when the browser refused it.
    QString installTemporaryExtension(const QString &folder);
    // Opens url in a new tab, also the extension's own pages that a page
    // cannot navigate to, and makes it the current tab.
    bool openTab(const QString &url);
    QString error() const { return m_error; }
    // What the browser wrote to its standard output and error.
    QByteArray log();

private:
    QProcess m_process;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    int m_nextId = 1;
    bool m_started = false;
    QString m_error;
    QByteArray m_log;
};
