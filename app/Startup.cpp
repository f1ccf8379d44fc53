#include "app/Startup.h"

#include "store/RemoteSecret.h"
#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "platform/Net.h"
#include "platform/Processes.h"
#include "platform/Signals.h"
#include "platform/System.h"
#include "rpc/RemoteEngine.h"
#include "service/DownloadService.h"
#include "service/wayin/Forwarding.h"
#include "store/RecordStore.h"
#include "sys/AppState.h"
#include "sys/Items.h"
#include "sys/Json.h"
#include "ui/Messages.h"
#include "ui/RefreshJob.h"
#include "ui/Theme.h"
#include "ui/Translations.h"
#include "ui/window/aindex.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QString InstanceLockName = QStringLiteral("Velmo2index");

// The last line of defence: an exception that a handler let through is shown
// instead of ending the program with everything it holds.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ShowMessage(QString::fromUtf8(e.what()), MsgError);
        } catch (...) {
            ShowMessage(QCoreApplication::translate("Startup", "未知错误"), MsgError);
        }
        return false;
    }
};

// How long a forwarding instance keeps trying to reach a window that is
// still starting or busy with others (many "Open With" starts at once race
// the first one and each other).
constexpr int ForwardRetryLimitMs = 60000;

// Sends the items, or with none asks the window to come to the front.
int runForwardingInstance(const QStringList &arguments, const QString &engineChoice,
                          const QStringList &mediaPages)
{
    JsonNode items = ForwardedItemList(arguments);
    if (!engineChoice.isEmpty())
        items.addString(QStringLiteral("Engine"), engineChoice);
    if (!mediaPages.isEmpty()) {
        JsonNode &pages = items.add(QStringLiteral("Media"));
        pages.setArray();
        for (const QString &page : mediaPages)
            pages.appendString(page);
    }
    const QByteArray record = ForwardingRecord(items.toJson(JsonNode::Layout::Formatted));
    bool reached = false;
    if (ForwardToRunningWindow(record, ForwardRetryLimitMs, &reached))
        return 0;
    // Nothing here can show a window; say it where the caller can see it.
    std::fprintf(stderr, "velmo2: the running window %s these items:\n%s\n",
                 reached ? "did not confirm it took" : "could not be reached for",
                 items.toJson(JsonNode::Layout::Formatted).toLocal8Bit().constData());
    return 1;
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
    const int first = FirstItemArgument(arguments);
    for (int i = first; i < arguments.size(); ++i)
        items.add(QString::number(i - first), arguments[i]);
    return items;
}

QString TakeEngineChoice(QStringList &arguments)
{
    QString choice;
    for (int i = arguments.size() - 1; i >= 1; --i) {
        const QString &argument = arguments[i];
        QString found;
        if (argument == QLatin1String("--local"))
            found = QStringLiteral("local");
        else if (argument.startsWith(QLatin1String("--remote=")))
            found = argument.mid(9).trimmed();
        else
            continue;
        if (choice.isEmpty())
            choice = found.isEmpty() ? QStringLiteral(" ") : found;
        arguments.removeAt(i);
    }
    return choice;
}

QStringList TakeMediaPages(QStringList &arguments)
{
    QStringList pages;
    for (int i = 1; i < arguments.size();) {
        if (arguments[i].startsWith(QLatin1String("--media="))) {
            pages << arguments[i].mid(8).trimmed();
            arguments.removeAt(i);
        } else {
            ++i;
        }
    }
    return pages;
}

QString RecordEngineChoice(const QString &choice, const std::optional<QString> &secret)
{
    if (choice == QLatin1String("local")) {
        RememberLocalChoice();
        return QString();
    }
    QString reason;
    if (!IsRemoteEngineUrl(choice, &reason))
        return reason;
    if (secret)
        StoreRemoteSecret(choice, *secret);
    RememberRemoteChoice(choice);
    return QString();
}

int RunProgram(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString engineChoice = TakeEngineChoice(arguments);
    const QStringList mediaPages = TakeMediaPages(arguments);
    // Read once and gone from the environment: no engine or other child
    // started from here inherits it.
    std::optional<QString> remoteSecret;
    if (qEnvironmentVariableIsSet("VELMO2_REMOTE_SECRET")) {
        remoteSecret = qEnvironmentVariable("VELMO2_REMOTE_SECRET");
        qunsetenv("VELMO2_REMOTE_SECRET");
    }
    const bool anotherInstance = !platform::acquireInstanceLock(InstanceLockName);
    // "AddItem", or items straight after the program (a link, a file), or
    // another engine for the running window.
    const bool forwarding =
        anotherInstance && (!engineChoice.isEmpty() || !mediaPages.isEmpty() ||
                            (arguments.size() > 1 && (arguments[1] == QLatin1String("AddItem") ||
                                                      FirstItemArgument(arguments) == 1)));

    std::unique_ptr<QCoreApplication> app;
    if (forwarding)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<GuardedApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmo2"));
    if (!forwarding) {
        InstallQtTranslations(*app);
        Theme::instance().start();
    }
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

    if (!engineChoice.isEmpty()) {
        const QString wrong = RecordEngineChoice(engineChoice, remoteSecret);
        if (!wrong.isEmpty()) {
            const QString text =
                QCoreApplication::translate("Startup", "远程服务地址无效:\r") + wrong;
            if (forwarding)
                std::fprintf(stderr, "velmo2: %s\n", text.toLocal8Bit().constData());
            else
                ShowMessage(text, MsgError);
            engineChoice.clear();
        }
    }

    int code = 0;
    if (forwarding) {
        // A forwarding instance changes no list; saving its stale copy at the
        // end could only undo what the running window has recorded since.
        controller->SaveOnExit = false;
        code = runForwardingInstance(arguments, engineChoice, mediaPages);
    } else {
        if (anotherInstance) {
            displaceRecordedInstance();
            controller->LoadLists();
        }
        // Taken over before the window exists: it tells others it is up while
        // it is being built, and a request to end from then on must close it
        // as the user would, saving what it holds.
        struct CloseRequest
        {
            QPointer<Tfrm_index> window;
            bool pending = false;
        };
        auto closeRequest = std::make_shared<CloseRequest>();
        platform::onTerminationSignal([closeRequest] {
            // The end of the session asks nothing and hides nothing in the tray.
            g_closing = true;
            if (closeRequest->window)
                closeRequest->window->close();
            else
                closeRequest->pending = true;
        });
        DownloadService service(*controller);
        // Outlives the window: its worker writes what the last pass found.
        RecordStore records(RecordStorePath(controller->QSett.BaseDir()));
        service.useRecords(&records);
        auto window = std::make_unique<Tfrm_index>(service, arguments);
        if (const QString note = records.takeDamagedFileNote(); !note.isEmpty())
            ShowMessageLater(note, MsgError);
        else if (!records.failure().isEmpty())
            ShowMessageLater(records.failure(), MsgError);
        closeRequest->window = window.get();
        if (closeRequest->pending)
            QTimer::singleShot(0, window.get(), &QWidget::close);
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, window.get(),
                         [w = window.get()](QSessionManager &) {
                             g_closing = true;
                             w->close();
                         });
        window->show();
        // "--remote=URL" with no secret given and none kept: asked for it.
        if (!engineChoice.isEmpty() && engineChoice != QLatin1String("local")) {
            const std::optional<RemoteEngine> remote = CurrentRemoteEngine();
            if (remote && remote->Secret.isEmpty())
                QTimer::singleShot(0, window.get(), &Tfrm_index::ShowRemoteEngineDialog);
        }
        for (const QString &page : mediaPages)
            QTimer::singleShot(0, window.get(), [w = window.get(), page] { w->openMedia(page); });
        if (!ApplicationTerminating())
            code = app->exec();
        window.reset();
        if (RefreshJob::AnyAbandoned()) {
            // A refresh run that never came back may still touch what the
            // normal end frees: save the lists, then end without unwinding.
            controller.reset();
            std::_Exit(code);
        }
    }
    g_RunExec = nullptr;
    controller.reset();
    return code;
}
