#include "app/Startup.h"

#include "app/SettingsStore.h"
#include "engine/Exec.h"
#include "platform/Net.h"
#include "platform/Processes.h"
#include "platform/Signals.h"
#include "platform/System.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "ui/aindex.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QSessionManager>
#include <QtEndian>
#include <memory>

namespace {

const QString InstanceLockName = QStringLiteral("Velmo2index");

int runForwardingInstance(const QStringList &arguments)
{
    const JsonNode items = ForwardedItemList(arguments);
    if (items.count() > 0) {
        const quint64 handle = quint64(ReadSettingAsInteger(QStringLiteral("AppHandle")));
        if (handle != 0)
            SendForwardingRecord(handle, ForwardingRecord(items.toJson(JsonNode::Layout::Formatted)));
    }
    return 0;
}

// Ends the instance recorded in AppPID, but only when it really is this program.
void displaceRecordedInstance()
{
    bool ok = false;
    const qint64 pid = ReadSetting(QStringLiteral("AppPID")).trimmed().toLongLong(&ok);
    if (ok && platform::isInstanceOfThisProgram(pid))
        platform::endProcessById(pid, 5000);
    platform::acquireInstanceLock(InstanceLockName, 5000);
}

} // namespace

JsonNode ForwardedItemList(const QStringList &arguments)
{
    JsonNode items;
    items.setObject();
    for (int i = 2; i < arguments.size(); ++i)
        items.add(QString::number(i - 2), arguments[i]);
    return items;
}

QByteArray ForwardingRecord(const QString &payload)
{
    const quint32 cbData = quint32(payload.size()) * 2 + 2;
    QByteArray record(12, '\0');
    qToLittleEndian<quint32>(cbData, record.data() + 8);
    for (QChar c : payload) {
        char unit[2];
        qToLittleEndian<quint16>(c.unicode(), unit);
        record.append(unit, 2);
    }
    record.append("\0\0", 2);
    return record;
}

bool SendForwardingRecord(quint64 handle, const QByteArray &record, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(Tfrm_index::ForwardChannelName(handle));
    if (!socket.waitForConnected(3000))
        return false;
    // Whoever listens there must be this user's window, or it learns our paths.
    if (!platform::localPeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(record);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The window answers once it has taken the items.
    while (socket.bytesAvailable() == 0)
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return true;
}

int RunProgram(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool anotherInstance = !platform::acquireInstanceLock(InstanceLockName);
    const bool forwarding = anotherInstance && arguments.size() > 1 && arguments[1] == QLatin1String("AddItem");

    std::unique_ptr<QCoreApplication> app;
    if (forwarding)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmo2"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo2"));

    std::unique_ptr<tRunExec> controller;
    try {
        controller = std::make_unique<tRunExec>();
    } catch (const std::exception &e) {
        if (!forwarding)
            ShowMessage(QString::fromUtf8(e.what()), MsgError);
        return 1;
    }
    g_RunExec = controller.get();

    int code = 0;
    if (forwarding) {
        // A forwarding instance changes no list; saving its stale copy at the
        // end could only undo what the running window has recorded since.
        controller->SaveOnExit = false;
        code = runForwardingInstance(arguments);
    } else {
        if (anotherInstance)
            displaceRecordedInstance();
        auto window = std::make_unique<Tfrm_index>(*controller, arguments);
        platform::onTerminationSignal([w = window.get()] { w->close(); });
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, window.get(),
                         [w = window.get()](QSessionManager &) { w->close(); });
        window->show();
        if (!ApplicationTerminating())
            code = app->exec();
        window.reset();
    }
    g_RunExec = nullptr;
    controller.reset();
    return code;
}
