#pragma once

#include "service/DownloadService.h"

#include <functional>

class QWidget;

// What the user answers for an item the door held back because its link is
// in the list already or its file lies in the folder.
struct PresentAnswer
{
    enum What { Show, NewName, Replace, Skip };
    What what = Skip;
    // The same for the items still to be asked about.
    bool forAll = false;
};

// Asks about each held item, the way the well-known download managers do:
// show the one there, download again under a new name, or replace (offered
// only where the door found the program's own settled download); then adds
// the answered ones through the door. show is called for "显示已有的".
// Returns what the addition has to say.
DownloadService::Outcome
AskAboutPresent(QWidget *parent, DownloadService &service,
                const DownloadService::PresentQuestion &question,
                const std::function<void(const DownloadService::Present &)> &show);

// The question in words, for one held item.
QString PresentQuestionText(const DownloadService::Present &present);

// Tests answer here instead of on the screen.
using PresentHook = std::function<PresentAnswer(const DownloadService::Present &)>;
void SetPresentHook(PresentHook hook);
