/*
 * Answers what the program may do with the engine it drives. It reads the process-wide choice of
 * local or remote engine and, for the local one, the controller's settings. Folder methods keep a
 * separate setting per engine kind. When that setting is empty, they fall back to the controller's
 * initial folder and then to the engine's global "dir" option. Switching records the choice,
 * installs the engine, then tells the controller the target changed.
 */
#include "service/EngineInUse.h"

#include "store/RemoteSecret.h"
#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

bool EngineInUse::isLocal() const
{
    return !RemoteEngineInUse();
}

bool EngineInUse::isLive() const
{
    // A remote engine is asked through a fresh client's RPC_Live call.
    if (isLocal())
        return m_controller.QSett.IsLive();
    return TVelmo2().RPC_Live();
}

bool EngineInUse::processRuns() const
{
    // A nonzero stored pid counts as a running process; a remote engine always gives false.
    return isLocal() && m_controller.QSett.Rpc_Pid() != 0;
}

QString EngineInUse::folderSetting() const
{
    return isLocal() ? QStringLiteral("Dir") : QStringLiteral("RemoteDir");
}

QString EngineInUse::offeredFolder() const
{
    const QString remembered = ReadSetting(folderSetting());
    if (!remembered.isEmpty())
        return remembered;
    // With no engine to ask at construction (the very first run) the local
    // folder was left empty, which the engine takes for its working
    // directory: take the engine's own download folder instead.
    if (isLocal()) {
        const QString initial = m_controller.GetInitialDir();
        if (!initial.isEmpty())
            return initial;
    }
    QString dir;
    // Building or running the client can throw; dir then stays empty and an empty folder is
    // offered.
    try {
        TVelmo2 client;
        client.Ac_getGlobalOption();
        if (client.ExecList())
            dir = client.Q_Result().valueText(QStringLiteral("dir"));
    } catch (const std::exception &) {
        // No client to be had: nothing to offer.
    }
    // Only a non-empty local answer is cached, so the next call takes it from the controller
    // without asking the engine.
    if (isLocal() && !dir.isEmpty())
        m_controller.SetInitialDir(dir);
    return dir;
}

void EngineInUse::rememberFolder(const QString &folder) const
{
    GetOrSet(folderSetting(), folder.trimmed());
    if (isLocal())
        m_controller.SetInitialDir(folder);
}

bool EngineInUse::recordsFolder(const QString &folder) const
{
    // Local: it must be an existing directory now; remote: any non-blank text counts.
    return isLocal() ? QFileInfo(folder).isDir() : !folder.trimmed().isEmpty();
}

QString EngineInUse::address() const
{
    const std::optional<RemoteEngine> remote = CurrentRemoteEngine();
    return remote ? RemoteEngineAddress(remote->Url) : QString();
}

QString EngineInUse::caption() const
{
    return isLocal() ? QStringLiteral("Velmo2")
                     : QCoreApplication::translate("EngineInUse", "Velmo2 远程服务 ") + address();
}

QString EngineInUse::identity() const
{
    const std::optional<RemoteEngine> remote = CurrentRemoteEngine();
    return remote ? remote->Url : QStringLiteral("local");
}

std::optional<std::pair<QString, int>> EngineInUse::remoteHost() const
{
    const std::optional<RemoteEngine> remote = CurrentRemoteEngine();
    if (!remote)
        return std::nullopt;
    const QUrl url(remote->Url);
    // QUrl::port() gives -1 when the address names no port.
    return std::make_pair(url.host(), url.port());
}

void EngineInUse::restoreChoice() const
{
    const QString url = LastRemoteUrl();
    // Anything but a chosen, valid remote URL falls back to the local engine.
    if (!RemoteEngineChosen() || !IsRemoteEngineUrl(url)) {
        UseLocalEngine();
        return;
    }
    UseRemoteEngine(RemoteEngine{url, LoadRemoteSecret(url), PinnedPublicKey(url)});
}

void EngineInUse::useRemote(const QString &url, const QString &secret) const
{
    const QString address = url.trimmed();
    RememberRemoteChoice(url);
    UseRemoteEngine(RemoteEngine{address, secret, PinnedPublicKey(address)});
    targetChanged();
}

void EngineInUse::useLocal() const
{
    RememberLocalChoice();
    UseLocalEngine();
    targetChanged();
}

void EngineInUse::targetChanged() const
{
    try {
        // Exceptions are swallowed, so switching itself never fails here.
        m_controller.EngineTargetChanged();
    } catch (const std::exception &) {
        // No engine client to be had: the options tab shows what it can.
    }
}
