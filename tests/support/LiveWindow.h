#pragma once

#include "HttpServer.h"
#include "MessageLog.h"
#include "ProgramFixture.h"
#include "Sandbox.h"
#include "Wait.h"
#include "engine/Exec.h"
#include "rpc/ZirorA.h"
#include "service/DownloadService.h"
#include "sys/AppState.h"
#include "ui/window/aindex.h"

#include <QRandomGenerator>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The main window in this process with a live engine in a sandbox, a local
// file server over files, a download folder, and the window's messages
// answered by messages.
class LiveWindow : public ProgramFixture
{
protected:
    void SetUp() override
    {
        g_closing = false;
        server = std::make_unique<HttpServer>(files.path());
        startProgram();
        folder = sandbox.root() + QStringLiteral("/downloads");
        QDir().mkpath(folder);
        window = newWindow();
        window->show();
        ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000))
            << "the engine did not start";
    }
    void TearDown() override
    {
        window.reset();
        endProgram();
    }

    int rowOf(const QString &gid) const { return window->DatalistJson.indexOf(gid); }
    // A member of the list's row of gid, "" without one.
    QString cell(const QString &gid, const char *member) const
    {
        const ListRow *row = window->DatalistJson.find(gid);
        return row ? row->valueText(QLatin1String(member)) : QString();
    }
    // The gid of the last row of the list in state status, "" for none.
    QString rowIn(const QString &status) const
    {
        QString gid;
        for (int i = 0; i < window->DatalistJson.count(); ++i)
            if (window->DatalistJson.at(i).valueText(QStringLiteral("status")) == status)
                gid = window->DatalistJson.at(i).name();
        return gid;
    }
    // The engine's own status of gid ("" when it does not know it).
    QString engineStatus(const QString &gid)
    {
        TVelmo2 client;
        client.Ac_tellStatus(gid);
        return client.ExecList() ? client.Q_Result().valueText(QStringLiteral("status"))
                                 : QString();
    }
    // The gid of the download added last.
    QString lastGid()
    {
        std::lock_guard lock(runExec->HistoryLock);
        const JsonNode &history = runExec->HistoryDownList();
        return history.count() ? history.at(history.count() - 1).name() : QString();
    }
    // A file of size random bytes the server offers under name; its content.
    QByteArray offerRandom(const QString &name, int size)
    {
        QByteArray content(size, '\0');
        for (char &c : content)
            c = char(QRandomGenerator::global()->bounded(256));
        WriteFile(files.path() + QLatin1Char('/') + name, content);
        return content;
    }
    // How many downloads the history holds, and the link of one of them.
    int historyCount()
    {
        std::lock_guard lock(runExec->HistoryLock);
        return runExec->HistoryDownList().count();
    }
    QString historyUrl(int index)
    {
        std::lock_guard lock(runExec->HistoryLock);
        const JsonNode &history = runExec->HistoryDownList();
        return index >= 0 && index < history.count()
                   ? history.at(index).valueText(QStringLiteral("url"))
                   : QString();
    }
    // The engine stopped and started again, as the service button does.
    void restartEngine()
    {
        service->stopEngine();
        ASSERT_TRUE(WaitFor([&] { return !runExec->QSett.IsLive(); }, 20000));
        service->startEngine();
        ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000));
    }

    Sandbox sandbox;
    MessageLog messages{true};
    QTemporaryDir files;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<Tfrm_index> window;
    QString folder;
};
