#pragma once

#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "store/RecordStore.h"
#include "sys/AppState.h"
#include "ui/window/aindex.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// The program as its window sees it, set up the one way every window test
// needs: the controller (also the process-wide one) and the download service
// the window and its tabs ask. A derived fixture builds its sandbox first
// (a member), then calls startProgram in SetUp and endProgram in TearDown,
// after its window is gone.
class ProgramFixture : public ::testing::Test
{
protected:
    void startProgram()
    {
        g_closing = false;
        runExec = std::make_unique<tRunExec>();
        service = std::make_unique<DownloadService>(*runExec);
        records = std::make_unique<RecordStore>(RecordStorePath(runExec->QSett.BaseDir()));
        service->useRecords(records.get());
        g_RunExec = runExec.get();
    }
    void endProgram()
    {
        g_RunExec = nullptr;
        service.reset();
        records.reset();
        runExec.reset();
        g_closing = false;
    }
    std::unique_ptr<Tfrm_index> newWindow(const QStringList &arguments = {QStringLiteral("velmo2")})
    {
        g_closing = false;
        return std::make_unique<Tfrm_index>(*service, arguments);
    }

    std::unique_ptr<tRunExec> runExec;
    std::unique_ptr<DownloadService> service;
    std::unique_ptr<RecordStore> records;
};
