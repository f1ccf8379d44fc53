// "设置分类…": a download put into another category's folder after it was
// added. The engine takes a new folder only for a download it has not
// finished (waiting or paused; an active one is paused for the move and
// goes on after it), and it moves nothing itself: the files the download
// has written so far, with the engine's control file, are moved here, on
// this machine, before the engine is told the new folder. A file of the
// same name in the target folder is never replaced: the move is refused.
// A finished download stays where it is: the engine would go on naming its
// old path, which the list, "浏览文件" and removal with files all read.
#include "service/DownloadService.h"

#include "rpc/ZirorA.h"
#include "sys/Json.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DownloadService", text);
}

// Asks until the engine shows the download in one of states, at most limitMs.
bool WaitForState(const QString &gid, const QStringList &states, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    for (;;) {
        TVelmo2 ask;
        ask.Ac_tellStatus(gid, {QStringLiteral("status")});
        if (ask.ExecList() && states.contains(ask.Q_Result().valueText(QStringLiteral("status"))))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

// Moves each name from one folder to the other; on a failure the ones moved
// go back. The names are checked free in to first.
bool MoveAll(const QStringList &names, const QString &from, const QString &to, QString *why)
{
    QStringList moved;
    for (const QString &name : names) {
        if (QDir(from).rename(name, QDir(to).filePath(name))) {
            moved << name;
            continue;
        }
        *why = tr("无法把“%1”移到 %2").arg(name, to);
        for (const QString &back : moved)
            QDir(to).rename(back, QDir(from).filePath(back));
        return false;
    }
    return true;
}

} // namespace

bool DownloadService::CanChangeCategory(const QString &status)
{
    return status == QLatin1String("active") || status == QLatin1String("waiting") ||
           status == QLatin1String("paused");
}

DownloadService::Outcome DownloadService::moveToCategory(const QString &gid, const QString &category)
{
    const Categories::Rules rules = Categories::Load();
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const CategoryRule &r) { return r.name == category; });
    const QString downloadFolder = m_engine.offeredFolder();
    if (rule == rules.end() || downloadFolder.isEmpty())
        return {false, tr("没有“%1”这个分类。").arg(category)};
    const QString target = Categories::FolderOf(*rule, downloadFolder);

    TVelmo2 client;
    client.Ac_tellStatus(gid);
    if (!client.ExecList())
        return {false, tr("信息无法读取!!")};
    const JsonNode status = client.Q_Result();
    const QString state = status.valueText(QStringLiteral("status"));
    if (!CanChangeCategory(state))
        return {false, tr("只有未完成的下载可以更换分类；已完成的文件请在文件管理器中移动。")};
    const QString folder = QDir::cleanPath(status.valueText(QStringLiteral("dir")));
    if (folder == target)
        return {};

    // What the download has written: the first part of each file's path
    // below its folder (a torrent's own folder, or the file), and the
    // engine's control file beside it.
    QStringList names;
    QString singleName;
    const bool torrent = status.find(QStringLiteral("bittorrent")) != nullptr;
    if (const JsonNode *files = status.find(QStringLiteral("files"))) {
        for (int f = 0; f < files->count(); ++f) {
            const QString path = files->at(f).valueText(QStringLiteral("path"));
            if (path.isEmpty())
                continue;
            const QString inside = QDir(folder).relativeFilePath(QDir::cleanPath(path));
            if (inside.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(inside))
                return {false, tr("这项下载的文件不在它的文件夹里，无法移动。")};
            const QString top = inside.section(QLatin1Char('/'), 0, 0);
            if (top.isEmpty() || top == QLatin1String("."))
                continue;
            if (!names.contains(top))
                names << top;
            if (!torrent && files->count() == 1)
                singleName = top;
        }
    }
    if (torrent) {
        const JsonNode *info = status.find(QStringLiteral("bittorrent"))->find(QStringLiteral("info"));
        const QString name = info ? info->valueText(QStringLiteral("name")) : QString();
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..") &&
            !names.contains(name))
            names << name;
    }
    QStringList present;
    for (const QString &name : names)
        for (const QString &entry : {name, name + QStringLiteral(".aria2")})
            if (QFileInfo::exists(QDir(folder).filePath(entry)) && !present.contains(entry))
                present << entry;
    const qint64 completed = status.valueText(QStringLiteral("completedLength")).toLongLong();
    if (!m_engine.filesAreLocal() && (completed > 0 || !present.isEmpty()))
        return {false, tr("下载服务在另一台电脑上，已下载的文件无法移动。")};
    if (m_engine.filesAreLocal()) {
        for (const QString &entry : present)
            if (QFileInfo(QDir(target).filePath(entry)).exists() ||
                QFileInfo(QDir(target).filePath(entry)).isSymLink())
                return {false, tr("%1 里已有“%2”，为免覆盖，没有移动这项下载。").arg(target, entry)};
        if (!QDir().mkpath(target))
            return {false, tr("无法创建文件夹 %1").arg(target)};
    }

    // The engine must not write while the files move: a running or queued
    // download is paused first and let go again after.
    const bool wasRunning = state != QLatin1String("paused");
    wantFullPass();
    if (wasRunning) {
        TVelmo2 pause;
        pause.Ac_forcePause(gid);
        if (!pause.Exec() || !WaitForState(gid, {QStringLiteral("paused")}, 5000))
            return {false, tr("下载服务没有及时暂停这项下载，没有移动。")};
    }
    const auto goOn = [&] {
        if (wasRunning) {
            TVelmo2 unpause;
            unpause.Ac_unpause(gid);
            unpause.Exec();
        }
    };
    QString why;
    if (!MoveAll(present, folder, target, &why)) {
        goOn();
        return {false, why};
    }
    JsonNode change;
    change.setObject();
    change.addString(QStringLiteral("dir"), target);
    // The name it has now, should the engine name it anew on the way on.
    if (!singleName.isEmpty())
        change.addString(QStringLiteral("out"), singleName);
    TVelmo2 option;
    option.Ac_changeOption(gid, change);
    if (!option.ExecList() || option.Q_Result().text() != QLatin1String("OK")) {
        QString back;
        MoveAll(present, target, folder, &back);
        goOn();
        return {false, tr("下载服务没有接受新的文件夹:\r") + option.Q_Error().toJson()};
    }
    goOn();
    return {};
}
