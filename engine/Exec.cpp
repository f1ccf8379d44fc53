#include "engine/Exec.h"

#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/System.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"
#include "store/SettingsStore.h"
#include "sys/AppState.h"
#include "sys/Fun.h"
#include "sys/app_Time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

tRunExec *g_RunExec = nullptr;

namespace {

const char *const ForbiddenOptions[] = {"rpc-secret", "rpc-listen-port",          "enable-rpc",
                                        "no-conf",    "rpc-save-upload-metadata", "save-session",
                                        "input-file"};

// How long the stop request may take before the engine counts as not answering.
constexpr int StopRequestLimitMs = 5000;
// How long the engine's run for its complaint may take.
constexpr int DiagnosticRunLimitMs = 5000;
// How long the end of the process waits for the engine's options.
constexpr int ExitCallLimitMs = 3000;

std::runtime_error failure(const QString &message)
{
    return std::runtime_error(message.toStdString());
}

// A file that did not hold an object (or did not parse) counts as an empty list.
void loadObject(JsonNode &node, const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    if (!node.loadFromFile(path) || !node.isObject())
        node.setNull();
}

void save(const JsonNode &node, const QString &path)
{
    if (!node.saveToFile(path))
        throw failure(QStringLiteral("Cannot write %1").arg(path));
}

bool sameContent(const QString &a, const QString &b)
{
    QFile first(a), second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) ||
        !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

// The engine's own form of a gid. Anything else written into the session
// (" gid=...") could carry a line of options with it.
bool isGid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-fA-F]{16}$"));
    return form.match(text).hasMatch();
}

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

} // namespace

tRunExec::tRunExec()
{
    Data.setObject();
    // Every list is a member of Data from the start: created later by one
    // thread, it would move the members under a reader on the other.
    for (const char *list :
         {"RPC_Conf", "RPC_DefConf", "BadKey", "AddFile", "Uploads", "HistoryDownList"})
        Data.child(QLatin1String(list));
    g_closing = false;
    // A failed engine call leaves its text in the settings, for a later look.
    TVelmo2::SetFailureRecorder(
        [](const QString &text) { GetOrSet(QStringLiteral("ExecMsg"), text); });
    const QString base = QSett.BaseDir();
    ConfPath = base + QLatin1String("/Config.json");
    DefConfPath = base + QLatin1String("/DefConfPath.json");
    HistoryDownPath = base + QLatin1String("/HistoryDown.json");
    UploadsPath = base + QLatin1String("/Uploads.json");
    BadKey().setObject();
    AddFile().setObject();
    for (const char *name : ForbiddenOptions)
        BadKey().add(QLatin1String(name));
    LoadLists();
}

void tRunExec::LoadLists()
{
    {
        std::lock_guard lock(UploadLock);
        uploads().setNull();
        loadObject(uploads(), UploadsPath);
        if (!uploads().isObject())
            uploads().setObject();
    }
    RPC_Conf().setNull();
    loadObject(RPC_Conf(), ConfPath);
    if (RPC_Conf().count() == 0)
        UpdateRPC_Conf();
    {
        std::lock_guard lock(HistoryLock);
        HistoryDownList().setNull();
        loadObject(HistoryDownList(), HistoryDownPath);
    }
    SetInitialDir(RPC_Conf().valueText(QStringLiteral("dir")));
}

void tRunExec::EngineTargetChanged()
{
    RPC_Conf().setNull();
    if (RemoteEngineInUse()) {
        UpdateRPC_Conf();
        return;
    }
    loadObject(RPC_Conf(), ConfPath);
    if (RPC_Conf().count() == 0)
        UpdateRPC_Conf();
    SetInitialDir(RPC_Conf().valueText(QStringLiteral("dir")));
}

tRunExec::~tRunExec()
{
    // A destructor must not throw: a failed save or an engine that vanished
    // meanwhile only loses what could not be written anyway.
    if (!SaveOnExit)
        return;
    try {
        UpdateHistoryDownList();
    } catch (const std::exception &) {
    }
    try {
        // A frozen engine must not keep a closed program alive.
        UpdateRPC_Conf(ExitCallLimitMs);
    } catch (const std::exception &) {
    }
}

JsonNode &tRunExec::BadKey()
{
    return Data.child(QStringLiteral("BadKey"));
}

JsonNode &tRunExec::AddFile()
{
    return Data.child(QStringLiteral("AddFile"));
}

JsonNode &tRunExec::RPC_Conf()
{
    return Data.child(QStringLiteral("RPC_Conf"));
}

QString tRunExec::GetInitialDir()
{
    std::lock_guard lock(InitialDirLock);
    return InitialDir;
}

void tRunExec::SetInitialDir(const QString &dir)
{
    std::lock_guard lock(InitialDirLock);
    InitialDir = dir;
}

JsonNode &tRunExec::uploads()
{
    return Data.child(QStringLiteral("Uploads"));
}

void tRunExec::saveUploads()
{
    // A folder that cannot be written now keeps the list in memory; the next
    // change or engine start writes it.
    uploads().saveToFile(UploadsPath);
}

void tRunExec::RememberUpload(const QString &gid, const QString &file, const QString &dir)
{
    // The list is written into the local engine's session; a remote engine
    // keeps its downloads in a session of its own.
    if (RemoteEngineInUse() || !isGid(gid))
        return;
    std::lock_guard lock(UploadLock);
    JsonNode &record = uploads().child(gid);
    record.setObject();
    record.addString(QStringLiteral("file"), file);
    record.addString(QStringLiteral("dir"), dir);
    record.addBool(QStringLiteral("paused"), false);
    saveUploads();
}

void tRunExec::ForgetUpload(const QString &gid)
{
    std::lock_guard lock(UploadLock);
    if (uploads().find(gid)) {
        uploads().remove(gid);
        saveUploads();
    }
}

void tRunExec::SeedUpload(const QString &gid, const QString &ratio, const QString &minutes)
{
    std::lock_guard lock(UploadLock);
    JsonNode *record = uploads().find(gid);
    if (!record)
        return;
    // What is not given stays as the engine has it.
    if (!ratio.isEmpty())
        record->child(QStringLiteral("seed-ratio")).setString(ratio);
    if (!minutes.isEmpty())
        record->child(QStringLiteral("seed-time")).setString(minutes);
    saveUploads();
}

void tRunExec::TrackUpload(const QString &gid, const QString &status)
{
    std::lock_guard historyLock(HistoryLock);
    std::lock_guard lock(UploadLock);
    JsonNode *record = uploads().find(gid);
    if (!record)
        return;
    // The history forgets downloads while the engine is away; one that came
    // back gets its record again.
    JsonNode &history = HistoryDownList();
    if (!history.isObject())
        history.setObject();
    if (!history.find(gid)) {
        JsonNode &entry = history.add(gid);
        entry.setObject();
        entry.addString(QStringLiteral("url"), record->valueText(QStringLiteral("file")));
        entry.addString(QStringLiteral("dir"), record->valueText(QStringLiteral("dir")));
    }
    if (status == QLatin1String("complete") || status == QLatin1String("removed") ||
        status == QLatin1String("done")) {
        uploads().remove(gid);
        saveUploads();
        return;
    }
    const bool paused = status == QLatin1String("paused");
    JsonNode &flag = record->child(QStringLiteral("paused"));
    if (flag.isBool() && flag.toBool() == paused)
        return;
    flag.setBool(paused);
    saveUploads();
}

JsonNode tRunExec::UploadList()
{
    std::lock_guard lock(UploadLock);
    return uploads();
}

void tRunExec::RestoreUploads()
{
    const JsonNode list = UploadList();
    if (list.count() == 0)
        return;
    const QString session = SessionPath();
    QFile file(session);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    file.close();
    const QByteArray before = text;
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    for (int i = 0; i < list.count(); ++i) {
        const JsonNode &record = list.at(i);
        const QString gid = record.name();
        const QString path = record.valueText(QStringLiteral("file"));
        const QString dir = record.valueText(QStringLiteral("dir"));
        // One option per line, so a value with a line break cannot add options.
        if (!isGid(gid) || hasControlCharacter(path) || hasControlCharacter(dir))
            continue;
        // A download the session already lists would come back twice.
        if (text.contains(" gid=" + gid.toUtf8() + '\n') || !QFileInfo(path).isFile())
            continue;
        text += path.toUtf8() + "\n gid=" + gid.toUtf8() + "\n";
        if (!dir.isEmpty())
            text += " dir=" + dir.toUtf8() + "\n";
        // The pieces already on disk are checked and kept.
        text += " check-integrity=true\n";
        // A torrent seeding toward its goal seeds on, marked to be kept.
        static const QRegularExpression number(QStringLiteral(R"(^\d{1,9}(\.\d{1,6})?$)"));
        bool seeds = false;
        for (const char *goal : {"seed-ratio", "seed-time"}) {
            const QString value = record.valueText(QLatin1String(goal));
            if (number.match(value).hasMatch()) {
                text += ' ' + QByteArray(goal) + '=' + value.toUtf8() + '\n';
                seeds = true;
            }
        }
        if (seeds)
            text += " force-save=true\n";
        const JsonNode *paused = record.find(QStringLiteral("paused"));
        if (paused && paused->toBool())
            text += " pause=true\n";
    }
    if (text != before && !platform::writePrivateFile(session, text))
        throw failure(QStringLiteral("Cannot write %1").arg(session));
}

JsonNode &tRunExec::HistoryDownList()
{
    return Data.child(QStringLiteral("HistoryDownList"));
}

JsonNode &tRunExec::RPC_DefConf()
{
    JsonNode &node = Data.child(QStringLiteral("RPC_DefConf"));
    if (!QFileInfo::exists(DefConfPath))
        UpdateRPC_Conf();
    loadObject(node, DefConfPath);
    if (node.count() == 0) {
        QFile builtIn(QStringLiteral(":/DEF.json"));
        if (!builtIn.open(QIODevice::ReadOnly) || !node.parseBytes(builtIn.readAll()))
            node.setNull();
    }
    return node;
}

bool tRunExec::UpdateRPC_Conf(int callLimitMs)
{
    TVelmo2 client;
    client.ReadTimeoutMs = callLimitMs;
    client.Ac_getGlobalOption();
    // Anything but an option object would leave the lists unusable.
    if (!client.ExecList() || !client.Q_Result().isObject())
        return false;
    RPC_Conf().assign(client.Q_Result());
    // The files hold the local engine's options, which its next start
    // applies again: another machine's folders must not end up there.
    if (RemoteEngineInUse())
        return true;
    save(RPC_Conf(), ConfPath);
    if (!QFileInfo::exists(DefConfPath))
        save(RPC_Conf(), DefConfPath);
    return true;
}

bool tRunExec::UpdateHistoryDownList()
{
    std::lock_guard<std::recursive_mutex> lock(HistoryLock);
    const JsonNode &history = HistoryDownList();
    if (history.isNull()) {
        JsonNode empty;
        empty.setObject();
        save(empty, HistoryDownPath);
    } else {
        save(history, HistoryDownPath);
    }
    return true;
}

bool tRunExec::UpdateGlobalConf(JsonNode &Tq)
{
    for (int i = Tq.count() - 1; i >= 0; --i) {
        if (BadKey().find(Tq.at(i).name().toLower()))
            Tq.remove(i);
    }
    if (Tq.count() == 0)
        return false;

    TVelmo2 client;
    client.AC_changeGlobalOption(Tq);
    if (!client.Exec() || client.Q_Result().valueText(QStringLiteral("aria2.changeGlobalOption")) !=
                              QLatin1String("OK"))
        return false;
    bool result = true;

    client.Ac_getGlobalOption();
    JsonNode reported;
    if (client.ExecList())
        reported = client.Q_Result();
    for (int i = 0; i < Tq.count(); ++i) {
        const JsonNode &option = Tq.at(i);
        const QString engineText = reported.valueText(option.name(), QStringLiteral("**#"));
        if (engineText == option.text()) {
            RPC_Conf().child(option.name()).setString(option.text());
        } else {
            GetOrSet(option.name(), engineText);
            result = false;
        }
    }
    return result;
}

QString tRunExec::SessionPath() const
{
    return QSett.BaseDir() + QLatin1String("/session");
}

QStringList tRunExec::EngineArguments()
{
    const QString session = SessionPath();
    // A new engine avoids a port that another program listens on already.
    const int port = QSett.Rpc_Pid() != 0 ? QSett.Rpc_Port() : QSett.ListenPort();
    return {QLatin1String("--conf-path=") + QSett.EngineConf(),
            // A new user's downloads go to the download folder; the folder
            // a user chose is in the saved options, applied after the start.
            QLatin1String("--dir=") + platform::downloadFolder() + QLatin1String("/Velmo2"),
            QLatin1String("--rpc-listen-port=") + QString::number(port),
            QStringLiteral("--rpc-save-upload-metadata=false"),
            QLatin1String("--save-session=") + session,
            // The window asks the engine to save its session whenever it sees
            // the lists change; this interval is the safety net while no
            // window runs. Left at the engine's default, the session would be
            // written only when the engine ends normally. Saving on a short
            // clock costs the engine a walk over every download each time.
            QStringLiteral("--save-session-interval=%1").arg(SessionSafetyNetSeconds),
            QLatin1String("--input-file=") + session};
}

QString tRunExec::diagnosticRun(const QString &engine, const QStringList &startArguments)
{
    // The engine once more, listening as it would, for its own complaint.
    // Without the session and input files it has nothing to download, and
    // it is ended after a few seconds if it finds nothing to complain about.
    QStringList arguments = {
        QStringLiteral("--enable-rpc=true"), QStringLiteral("--enable-color=false"),
        QLatin1String("--stop-with-process=") + QString::number(platform::currentProcessId())};
    for (const QString &argument : startArguments)
        if (!argument.startsWith(QLatin1String("--input-file=")) &&
            !argument.startsWith(QLatin1String("--save-session")))
            arguments << argument;
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // In the engine's own words, as the running engine speaks them.
    run.setProcessEnvironment(platform::untranslatedEnvironment());
    run.setWorkingDirectory(QSett.BaseDir());
    run.start(engine, arguments);
    if (!run.waitForStarted(DiagnosticRunLimitMs))
        return QCoreApplication::translate("tRunExec", "引擎无法启动: ") + engine +
               QLatin1Char(' ') + run.errorString();
    QElapsedTimer clock;
    clock.start();
    while (run.state() != QProcess::NotRunning && clock.elapsed() < DiagnosticRunLimitMs) {
        // The window stays responsive meanwhile.
        if (!run.waitForFinished(100))
            Pause(1);
    }
    const bool complained = run.state() == QProcess::NotRunning;
    if (!complained) {
        run.kill();
        run.waitForFinished(1000);
    }
    QString output = QString::fromLocal8Bit(run.readAll()).trimmed();
    if (!complained)
        output =
            QCoreApplication::translate("tRunExec", "引擎在 %1 秒内没有报错,但也未能启动服务。\r")
                .arg(DiagnosticRunLimitMs / 1000) +
            output;
    return output;
}

void tRunExec::RemoveUnfitEngine()
{
    if (IsRuning)
        return;
    const QString engine = QSett.BaseDir() + QLatin1String("/aria2c");
    if (!QFileInfo::exists(engine))
        return;
    const QString installed = platform::installedEngine();
    const bool wrongBuild = platform::is64BitSystem() && !platform::is64BitExecutable(engine);
    // Without an installed engine the copy is the only one left: keep it.
    const bool outdated = !installed.isEmpty() && !sameContent(engine, installed);
    if (wrongBuild || outdated)
        QFile::remove(engine);
}

bool tRunExec::RPC_ForceStart()
{
    const QString session = SessionPath();
    // Its links may carry tokens: the user's alone from the first byte.
    if (!QFileInfo::exists(session))
        platform::createPrivateFile(session, QByteArray());
    bool started = false;
    QString errorText;
    const QStringList arguments = EngineArguments();
    QString engine;
    try {
        RestoreUploads();
        engine = QSett.ExecExe();
        if (!QFileInfo::exists(engine))
            throw failure(QLatin1String("FileExists:") + engine);
        const int port = QSett.Rpc_Port();
        if (port == 0)
            throw failure(QLatin1String("Rpc_Port:") + QString::number(port));
        // The secret goes through the conf file, the user's own: a command
        // line can be read by every local user. Made again if it was removed,
        // and replaced if others could have read it.
        if (QSett.Rpc_Pid() == 0)
            QSett.RenewExposedSecret();
        QSett.Rpc_Secret = QSett.EngineSecret();
        // The engine's messages are read (a failure's error message decides
        // whether it is retried): they come in English whatever the user's
        // language, the file names' character set kept.
        started = platform::startDetached(
            engine, QStringList{QStringLiteral("--enable-rpc=true")} + arguments, QSett.BaseDir(),
            platform::untranslatedEnvironment());
        if (started) {
            int sightings = 0;
            for (int poll = 0; poll < 30; ++poll) {
                if (QSett.Rpc_Pid() != 0 && ++sightings >= 10)
                    break;
                Pause(200);
                if (g_closing)
                    break;
            }
            started = QSett.Rpc_Pid() != 0;
        }
        IsRuning = started;
    } catch (const std::exception &e) {
        errorText = QString::fromUtf8(e.what());
    }

    if (started) {
        JsonNode saved(RPC_Conf());
        // A value the client refuses to send (a line break in it) would fail
        // the whole change: the engine keeps its own value of that option.
        for (int i = saved.count() - 1; i >= 0; --i)
            if (hasControlCharacter(saved.at(i).name()) || hasControlCharacter(saved.at(i).text()))
                saved.remove(i);
        UpdateGlobalConf(saved);
        return true;
    }
    if (errorText.isEmpty())
        errorText = diagnosticRun(engine, arguments);
    throw failure(errorText);
}

bool tRunExec::RPC_ForceShutdown()
{
    IsRuning = false;
    bool terminated = false;
    QString answer;
    {
        TVelmo2 client;
        client.ReadTimeoutMs = StopRequestLimitMs;
        client.Ac_forceShutdown();
        if (client.Exec())
            answer = client.Q_Result().valueText(QStringLiteral("aria2.forceShutdown"));
    }
    if (QSett.Rpc_Pid() != 0) {
        if (answer == QLatin1String("OK")) {
            int absences = 0;
            for (int poll = 0; poll < 30; ++poll) {
                if (QSett.Rpc_Pid() == 0 && ++absences >= 3)
                    break;
                Pause(300);
            }
        }
        const qint64 pid = QSett.Rpc_Pid();
        if (pid != 0) {
            platform::endProcessById(pid, 0);
            terminated = true;
            Pause(500);
        }
    }
    const qint64 pid = QSett.Rpc_Pid();
    if (pid == 0)
        return true;
    throw failure(QLatin1String("res:") + answer + QLatin1String(", Rpc_Pid:") +
                  QString::number(pid) + QLatin1String(", TerminateApp:") + BoolText(terminated));
}
