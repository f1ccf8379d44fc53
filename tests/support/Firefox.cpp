/*
 * Starts a headless browser on a profile folder and drives it over the Marionette socket. The
 * constructor writes user.js from the Prefs table, the download folder and the fixed extension
 * UUID, then launches the process and polls the profile for the port file. It then connects, reads
 * the greeting and opens a WebDriver session; m_started becomes true only when both answered, and
 * until then every command returns null. command frames each request as length:JSON and reads
 * framed answers into m_buffer until the one with its own id arrives; script,
 * installTemporaryExtension and openTab are built on it. The destructor asks the browser to quit,
 * then escalates to terminate and kill.
 */
#include "Firefox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Every profile gives the extension the same address, so a test can open
// its pages.
constexpr char ExtensionId[] = "velmo2-capture@velmo2.org";
// Mapped to ExtensionId through extensions.webextensions.uuids in user.js, so extensionBase()
// names the same moz-extension host in every profile this class writes.
constexpr char ExtensionUuid[] = "0f2a6c1e-5b7d-4c3a-9e8f-1a2b3c4d5e6f";

// The browser's own traffic off: updates, telemetry, safe browsing, the
// captive portal and connectivity checks, remote settings, prefetching,
// the new tab's feeds. Whatever is left over goes to a proxy on a closed
// port of 127.0.0.1: loopback itself is never sent to a proxy.
const char *const Prefs[][2] = {
    {"marionette.port", "0"},
    {"xpinstall.signatures.required", "false"},
    {"app.update.enabled", "false"},
    {"app.update.auto", "false"},
    {"app.update.checkInstallTime", "false"},
    {"app.normandy.enabled", "false"},
    {"app.shield.optoutstudies.enabled", "false"},
    {"datareporting.policy.dataSubmissionEnabled", "false"},
    {"datareporting.healthreport.uploadEnabled", "false"},
    {"toolkit.telemetry.enabled", "false"},
    {"toolkit.telemetry.unified", "false"},
    {"toolkit.telemetry.archive.enabled", "false"},
    {"toolkit.telemetry.server", "\"\""},
    {"browser.ping-centre.telemetry", "false"},
    {"browser.safebrowsing.malware.enabled", "false"},
    {"browser.safebrowsing.phishing.enabled", "false"},
    {"browser.safebrowsing.downloads.enabled", "false"},
    {"browser.safebrowsing.downloads.remote.enabled", "false"},
    {"browser.safebrowsing.blockedURIs.enabled", "false"},
    {"browser.safebrowsing.provider.mozilla.updateURL", "\"\""},
    {"network.captive-portal-service.enabled", "false"},
    {"network.connectivity-service.enabled", "false"},
    {"services.settings.server", "\"http://127.0.0.1:1/v1\""},
    {"extensions.update.enabled", "false"},
    {"extensions.getAddons.cache.enabled", "false"},
    {"extensions.blocklist.enabled", "false"},
    {"browser.search.update", "false"},
    {"browser.newtabpage.enabled", "false"},
    {"browser.newtabpage.activity-stream.feeds.system.topstories", "false"},
    {"browser.newtabpage.activity-stream.feeds.snippets", "false"},
    {"browser.topsites.contile.enabled", "false"},
    {"network.dns.disablePrefetch", "true"},
    {"network.prefetch-next", "false"},
    {"network.http.speculative-parallel-limit", "0"},
    {"network.trr.mode", "5"},
    {"browser.shell.checkDefaultBrowser", "false"},
    {"browser.startup.homepage_override.mstone", "\"ignore\""},
    {"browser.startup.page", "0"},
    {"startup.homepage_welcome_url", "\"about:blank\""},
    {"browser.aboutwelcome.enabled", "false"},
    {"network.proxy.type", "1"},
    {"network.proxy.http", "\"127.0.0.1\""},
    {"network.proxy.http_port", "1"},
    {"network.proxy.ssl", "\"127.0.0.1\""},
    {"network.proxy.ssl_port", "1"},
    {"network.proxy.allow_hijacking_localhost", "false"},
    // Downloads go where the test says, without asking.
    {"browser.download.folderList", "2"},
    {"browser.download.useDownloadDir", "true"},
    {"browser.download.always_ask_before_handling_new_types", "false"},
};

} // namespace

// Tries firefox-esr before firefox on PATH and returns the first one found; the empty result lets
// a test skip before constructing a Firefox at all.
QString Firefox::executable()
{
    for (const char *name : {"firefox-esr", "firefox"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString Firefox::extensionBase()
{
    // Only the host part, ending in a slash; a test appends the path of one of the extension's
    // pages.
    return QStringLiteral("moz-extension://%1/").arg(QLatin1String(ExtensionUuid));
}

Firefox::Firefox(const QString &profile)
{
    // mkpath also creates the profile folder itself when it is missing, so a fresh path works.
    QDir().mkpath(profile + QStringLiteral("/downloads"));
    QByteArray prefs;
    // Each pair becomes user_pref("name", value) with the value written as it stands, which is why
    // string values in Prefs carry their own quotes.
    for (const auto &pref : Prefs)
        prefs += QByteArray("user_pref(\"") + pref[0] + "\", " + pref[1] + ");\n";
    prefs +=
        "user_pref(\"browser.download.dir\", \"" + (profile + "/downloads").toUtf8() + "\");\n";
    // The uuids pref is a JSON object inside a JavaScript string, hence the escaped inner quotes;
    // it maps ExtensionId to ExtensionUuid.
    prefs += QByteArray("user_pref(\"extensions.webextensions.uuids\", \"{\\\"") + ExtensionId +
             "\\\":\\\"" + ExtensionUuid + "\\\"}\");\n";
    QFile userJs(profile + QStringLiteral("/user.js"));
    // A short write counts as a failure too; m_started stays false, so every command returns null
    // and the destructor sends no quit.
    if (!userJs.open(QIODevice::WriteOnly) || userJs.write(prefs) != prefs.size()) {
        m_error = QStringLiteral("user.js not written");
        return;
    }
    userJs.close();
    // A port file left by an earlier run would be read by the loop below as this run's port, so it
    // is removed before the start.
    QFile::remove(profile + QStringLiteral("/MarionetteActivePort"));

    // Merged channels let log() collect standard output and error with one readAll.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A release build takes another remote settings server only with this.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MOZ_REMOTE_SETTINGS_DEVTOOLS"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    // Scripts in the browser's chrome context (openTab) need the system
    // access switch.
    m_process.start(executable(),
                    {QStringLiteral("--headless"), QStringLiteral("--marionette"),
                     QStringLiteral("--remote-allow-system-access"), QStringLiteral("--no-remote"),
                     QStringLiteral("--profile"), profile, QStringLiteral("about:blank")});
    // A missing executable fails here, within the 10 s wait.
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("the browser did not start");
        return;
    }
    // The port it listens on, once it does.
    const QString portFile = profile + QStringLiteral("/MarionetteActivePort");
    // Up to 60 s for the port file, but the loop also stops as soon as the process is no longer
    // running, so a browser that crashes at start fails at once.
    QDeadlineTimer deadline(60000);
    quint16 port = 0;
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            port = quint16(file.readAll().trimmed().toUInt());
        // A port file that exists but is still empty or half written parses to 0, so the loop
        // simply tries again.
        if (port != 0)
            break;
        // Events keep a window of the test process answering during the wait; the sleep paces the
        // polls at about 50 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    // Port 0 here means either the deadline passed or the process ended.
    if (port == 0) {
        m_error = QStringLiteral("Marionette did not listen");
        return;
    }
    // marionette.port 0 in Prefs leaves the port to the browser, which is why it is read back from
    // the profile.
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!m_socket.waitForConnected(10000)) {
        m_error = QStringLiteral("Marionette could not be reached: ") + m_socket.errorString();
        return;
    }
    // Set before the two commands because command() refuses to run while m_started is false, then
    // replaced by whether both got an answer.
    m_started = true;
    // The greeting comes first, as an answer to no command.
    m_started = !command(QString(), JsonNode(), 20000).isNull() &&
                !command(QStringLiteral("WebDriver:NewSession")).isNull();
}

Firefox::~Firefox()
{
    // Quit is sent only over an open session; a failed start goes straight to the process cleanup.
    if (m_started)
        command(QStringLiteral("Marionette:Quit"), JsonNode(), 10000);
    m_socket.abort();
    // 10 s for a normal exit after Quit, then terminate with 10 s more, then kill with up to 5 s;
    // a process that is not running is skipped.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(10000)) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

JsonNode Firefox::command(const QString &name, const JsonNode &params, int timeoutMs)
{
    // Null before the session is open, as after a failed constructor.
    if (!m_started)
        return JsonNode();
    int id = 0;
    // An empty name sends nothing and only returns the next message, which is how the greeting is
    // read; id stays 0 then.
    if (!name.isEmpty()) {
        // Ids count up from 1 per instance so that each answer can be matched to its command.
        id = m_nextId++;
        JsonNode message;
        message.setArray();
        // The frame is [0, id, name, params]; params must be an object, so a null or any other
        // value is replaced by an empty object.
        message.append().setInt(0);
        message.append().setInt(id);
        message.append().setString(name);
        JsonNode &p = message.append();
        p.assign(params);
        if (!p.isObject())
            p.setObject();
        const QByteArray body = message.toUtf8(JsonNode::Layout::Compact);
        // Decimal byte length, a colon, then the JSON; a 37-byte body goes out as "37:" followed
        // by those 37 bytes.
        m_socket.write(QByteArray::number(body.size()) + ':' + body);
        m_socket.flush();
    }
    // The deadline starts after the write and covers reading the answer.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // "length:JSON", one after another.
        const qsizetype colon = m_buffer.indexOf(':');
        // Without a colon after at least one length digit, or with fewer bytes than the length
        // announces, more is read first.
        if (colon > 0) {
            const qsizetype length = m_buffer.left(colon).toLongLong();
            if (m_buffer.size() >= colon + 1 + length) {
                JsonNode answer;
                const bool parsed = answer.parseBytes(m_buffer.mid(colon + 1, length));
                // The frame is removed whether or not it parsed, so one bad frame cannot stall the
                // ones after it.
                m_buffer.remove(0, colon + 1 + length);
                if (!parsed)
                    continue;
                // An empty name returns the first parsed message whatever it holds; a named
                // command skips any frame that is not [1, id, error, result] with its own id, such
                // as a late answer to an earlier command that timed out.
                if (name.isEmpty())
                    return answer; // the greeting
                // [1, id, error, result]
                if (!answer.isArray() || answer.count() < 4 || answer.at(1).toInt64(-1) != id)
                    continue;
                // A non-null error slot gives a null result and leaves "error: message" in
                // m_error; for {"error": "x", "message": "y"} that is "x: y".
                if (!answer.at(2).isNull()) {
                    m_error = answer.at(2).valueText(QStringLiteral("error")) +
                              QStringLiteral(": ") +
                              answer.at(2).valueText(QStringLiteral("message"));
                    return JsonNode();
                }
                JsonNode result;
                result.assign(answer.at(3));
                // A command that succeeds with a null result still returns an empty object, so
                // null keeps meaning failure.
                if (result.isNull())
                    result.setObject();
                return result;
            }
        }
        // A closed connection fails at once instead of waiting out the deadline.
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_error = QStringLiteral("Marionette closed the connection");
            return JsonNode();
        }
        // Each round processes events, then waits at most 20 ms for data; readAll also picks up
        // anything that arrived meanwhile.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_socket.waitForReadyRead(20))
            m_buffer += m_socket.readAll();
        else
            m_buffer += m_socket.readAll();
    }
    // On timeout the command's answer may still come later; the next command skips it by its id.
    m_error = QStringLiteral("no answer to ") + name;
    return JsonNode();
}

JsonNode Firefox::script(const QString &source, int timeoutMs)
{
    // No arguments are passed; the result is the answer's "value", and an error, a timeout or an
    // answer without a value all give a null node.
    JsonNode params;
    params.setObject();
    params.addString(QStringLiteral("script"), source);
    params.add(QStringLiteral("args")).setArray();
    const JsonNode result = command(QStringLiteral("WebDriver:ExecuteScript"), params, timeoutMs);
    const JsonNode *value = result.find(QStringLiteral("value"));
    // The value is copied out because it points into result, which ends with this call.
    JsonNode copy;
    if (value)
        copy.assign(*value);
    return copy;
}

QString Firefox::installTemporaryExtension(const QString &folder)
{
    // Addon:Install with temporary true loads the unpacked folder without a signature; the
    // answer's value is the extension's id, and an error gives an empty string.
    JsonNode params;
    params.setObject();
    params.addString(QStringLiteral("path"), folder);
    params.addBool(QStringLiteral("temporary"), true);
    return command(QStringLiteral("Addon:Install"), params).valueText(QStringLiteral("value"));
}

bool Firefox::openTab(const QString &url)
{
    // Switches to chrome, opens url in a new selected tab with the system principal, switches back
    // to content, makes the newest window handle current, then polls until that tab shows url with
    // a complete document.
    JsonNode chrome;
    chrome.setObject();
    chrome.addString(QStringLiteral("value"), QStringLiteral("chrome"));
    // No tab is opened unless the chrome context was granted.
    if (command(QStringLiteral("Marionette:SetContext"), chrome).isNull())
        return false;
    // A moz-extension: page opens only for the browser itself.
    JsonNode params;
    params.setObject();
    params.addString(
        QStringLiteral("script"),
        QStringLiteral(
            "const win = Services.wm.getMostRecentWindow('navigator:browser');"
            "win.gBrowser.selectedTab = win.gBrowser.addTab(arguments[0], "
            "{triggeringPrincipal: Services.scriptSecurityManager.getSystemPrincipal()});"
            "return true;"));
    params.add(QStringLiteral("args")).setArray();
    // The url goes in as arguments[0] rather than being spliced into the script source.
    params.child(QStringLiteral("args")).append().setString(url);
    const JsonNode opened =
        command(QStringLiteral("WebDriver:ExecuteScript"), params).child(QStringLiteral("value"));
    // Content is restored even when the script failed, so later script() calls do not run in
    // chrome.
    JsonNode content;
    content.setObject();
    content.addString(QStringLiteral("value"), QStringLiteral("content"));
    command(QStringLiteral("Marionette:SetContext"), content);
    if (!opened.toBool())
        return false;
    // The new tab is taken to be the last handle in the list.
    const JsonNode handles = command(QStringLiteral("WebDriver:GetWindowHandles"));
    if (handles.count() == 0)
        return false;
    JsonNode handle;
    handle.setObject();
    handle.addString(QStringLiteral("handle"), handles.at(handles.count() - 1).text());
    if (command(QStringLiteral("WebDriver:SwitchToWindow"), handle).isNull())
        return false;
    // Each round sends two commands, each with its own 30 s default limit, so one slow command can
    // run past this 20 s deadline.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Both must hold: the URL can already match while the document is still loading.
        if (command(QStringLiteral("WebDriver:GetCurrentURL")).valueText(QStringLiteral("value")) ==
                url &&
            script(QStringLiteral("return document.readyState")).text() ==
                QLatin1String("complete"))
            return true;
        // No sleep here; each round's two commands already wait on the socket.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    m_error = QStringLiteral("the tab did not load ") + url;
    return false;
}

QByteArray Firefox::log()
{
    // Output is appended to m_log as it is read, so each call returns everything the browser wrote
    // so far, not just the new part.
    m_log += m_process.readAll();
    return m_log;
}
