#pragma once

#include <QString>
#include <functional>

class QWidget;

// What closing the main window does: asked the first time, then kept.
enum class CloseAction {
    Cancel,       // the window stays
    KeepInTray,   // the window hides; the program and its downloads go on
    QuitKeepEngine, // the program ends; the engine downloads on by itself
    QuitStopEngine, // the engine stops first, then the program ends
};

namespace ClosingChoice {

// The settings: "1" or "0", empty while the user has not chosen.
inline const QString KeepInTrayKey = QStringLiteral("CloseToTray");
inline const QString StopEngineKey = QStringLiteral("QuitStopsEngine");
// The notice that the window went to the tray has been shown.
inline const QString TrayNoticeKey = QStringLiteral("TrayNoticeShown");

bool stopsEngineOnQuit();
bool engineChoiceMade();
void setStopsEngineOnQuit(bool on);

// Asks the user; trayOffered adds "keep in the tray". running: the downloads
// that run or wait, said in the question when there are any.
CloseAction ask(QWidget *parent, bool trayOffered, int running);

// Tests answer the question themselves.
using Hook = std::function<CloseAction(bool trayOffered, int running)>;
void setHook(Hook hook);

} // namespace ClosingChoice
