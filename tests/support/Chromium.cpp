/*
 * Starts a headless browser whose DevTools channel is a pair of pipes, and exchanges JSON messages
 * with it, each ending in a NUL byte. call sends a request with a fresh id, then buffers what the
 * browser writes and drops every reply not carrying that id until its own arrives or time runs
 * out. attach and evaluate are built on call. attach polls the target list until one target yields
 * a session, and evaluate runs script in that session. Nothing is sent unless the constructor got
 * the browser started.
 */
#include "Chromium.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

QString Chromium::executable()
{
    // Tries "chromium" before "chromium-browser"; the first one found on the path wins.
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

Chromium::Chromium(const QString &profile, const QString &extensionFolder)
{
    int toBrowser[2], fromBrowser[2];
    if (::pipe(toBrowser) != 0)
        return;
    if (::pipe(fromBrowser) != 0) {
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        return;
    }
    // The parent keeps the write end of one pipe and the read end of the other; the opposite ends
    // go to the browser.
    m_toBrowser = toBrowser[1];
    m_fromBrowser = fromBrowser[0];
    ::fcntl(m_toBrowser, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_fromBrowser, F_SETFD, FD_CLOEXEC);
    // These are closed in the parent after start, so the browser holds the only write end of the
    // reply pipe and a read there returns 0 once it exits.
    const int childIn = toBrowser[0], childOut = fromBrowser[1];
    // Runs in the child between fork and exec.
    m_process.setChildProcessModifier([childIn, childOut] {
        // The protocol's pipe is fds 3 and 4; dup2 leaves them open across exec.
        const int in = ::dup(childIn), out = ::dup(childOut);
        ::dup2(in, 3);
        ::dup2(out, 4);
    });
    QStringList arguments{QStringLiteral("--headless=new"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-dev-shm-usage"),
                          QStringLiteral("--remote-debugging-pipe"),
                          QStringLiteral("--user-data-dir=") + profile,
                          QStringLiteral("--load-extension=") + extensionFolder,
                          QStringLiteral("--disable-extensions-except=") + extensionFolder,
                          QStringLiteral("about:blank")};
    // The browser refuses to run as root with its sandbox.
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    // Merged channels let log() return standard output and error as one stream.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(executable(), arguments);
    // When this is false, every call returns null at once.
    m_started = m_process.waitForStarted(10000);
    ::close(childIn);
    ::close(childOut);
}

Chromium::~Chromium()
{
    // Asks the browser to quit, and kills it only if it has not exited within 10 seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    if (m_toBrowser >= 0)
        ::close(m_toBrowser);
    if (m_fromBrowser >= 0)
        ::close(m_fromBrowser);
}

JsonNode Chromium::call(const QString &method, const JsonNode &params, const QString &session,
                        int timeoutMs)
{
    if (!m_started)
        return JsonNode();
    // Ids start at 1 and rise with each call, so an answer is matched to its request by id alone.
    const int id = m_nextId++;
    JsonNode message;
    message.setObject();
    message.addInt(QStringLiteral("id"), id);
    message.addString(QStringLiteral("method"), method);
    // A params that is not an object, such as the default JsonNode attach passes, is sent as an
    // object.
    JsonNode &p = message.addCopy(QStringLiteral("params"), params);
    if (!p.isObject())
        p.setObject();
    if (!session.isEmpty())
        message.addString(QStringLiteral("sessionId"), session);
    const QByteArray bytes = message.toUtf8(JsonNode::Layout::Compact) + '\0';
    // A short write counts as failure.
    if (::write(m_toBrowser, bytes.constData(), size_t(bytes.size())) != bytes.size())
        return JsonNode();
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        qsizetype end;
        // Drains every complete frame in the buffer; events and late answers to earlier timed-out
        // calls are discarded here.
        while ((end = m_buffer.indexOf('\0')) >= 0) {
            JsonNode answer;
            const bool parsed = answer.parseBytes(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            if (parsed && answer.find(QStringLiteral("id")) &&
                answer.find(QStringLiteral("id"))->toInt64() == id) {
                if (const JsonNode *result = answer.find(QStringLiteral("result")))
                    return *result;
                // A matching answer without "result", such as an error, gives null.
                return JsonNode();
            }
        }
        // Events run for up to 20 ms and the pipe is polled for up to 20 ms, so the deadline is
        // checked about every 40 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pollfd poll{m_fromBrowser, POLLIN, 0};
        if (::poll(&poll, 1, 20) > 0) {
            char chunk[65536];
            const ssize_t got = ::read(m_fromBrowser, chunk, sizeof chunk);
            // A read of 0 means the browser closed its end.
            if (got <= 0)
                return JsonNode();
            m_buffer.append(chunk, got);
        }
    }
    return JsonNode();
}

QString Chromium::attach(const QString &type, const QString &urlPrefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The list is fetched anew each round, since the target may appear later.
        const JsonNode targets = call(QStringLiteral("Target.getTargets"), JsonNode());
        if (const JsonNode *infos = targets.find(QStringLiteral("targetInfos")))
            for (int i = 0; i < infos->count(); ++i) {
                const JsonNode &info = infos->at(i);
                if (info.valueText(QStringLiteral("type")) != type ||
                    !info.valueText(QStringLiteral("url")).startsWith(urlPrefix))
                    continue;
                JsonNode params;
                params.setObject();
                params.addString(QStringLiteral("targetId"),
                                 info.valueText(QStringLiteral("targetId")));
                params.addBool(QStringLiteral("flatten"), true);
                const QString session = call(QStringLiteral("Target.attachToTarget"), params)
                                            .valueText(QStringLiteral("sessionId"));
                if (!session.isEmpty())
                    return session;
            }
        // Waits 300 ms between rounds while still processing events.
        QDeadlineTimer pause(300);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return QString();
}

JsonNode Chromium::evaluate(const QString &session, const QString &expression, int timeoutMs)
{
    JsonNode params;
    params.setObject();
    params.addString(QStringLiteral("expression"), expression);
    params.addBool(QStringLiteral("awaitPromise"), true);
    params.addBool(QStringLiteral("returnByValue"), true);
    const JsonNode result = call(QStringLiteral("Runtime.evaluate"), params, session, timeoutMs);
    // With returnByValue the value sits at result/value; it is absent when the script threw.
    if (const JsonNode *value = result.findPath(QStringLiteral("result/value")))
        return *value;
    // An undefined result returns null without a warning.
    if (result.isNull() || result.find(QStringLiteral("exceptionDetails")))
        qWarning("evaluating %s: %s", qPrintable(expression),
                 qPrintable(result.toJson(JsonNode::Layout::Compact)));
    return JsonNode();
}

QByteArray Chromium::log() const
{
    // readAll consumes the output, so each call returns only what came since the previous one.
    return const_cast<QProcess &>(m_process).readAll();
}
