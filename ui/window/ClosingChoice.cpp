/*
 * Stores whether quitting stops the engine, as "1" or "0", where an empty value means no choice
 * yet, and asks the user what closing does. ask() answers from the first source present: a test
 * hook, then a message hook whose yes maps to the default action, then a real message box whose
 * clicked button picks the action.
 */
#include "ui/window/ClosingChoice.h"

#include "store/SettingsStore.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static exists on first use, whatever the order of static initialisation.
ClosingChoice::Hook &hook()
{
    static ClosingChoice::Hook h;
    return h;
}

// This is a local tr for a namespace with no QObject, using the same context as the plural call
// below.
QString tr(const char *text)
{
    return QCoreApplication::translate("ClosingChoice", text);
}

} // namespace

namespace ClosingChoice {

bool stopsEngineOnQuit()
{
    return ReadSetting(StopEngineKey) == QLatin1String("1");
}

bool engineChoiceMade()
{
    return !ReadSetting(StopEngineKey).isEmpty();
}

void setStopsEngineOnQuit(bool on)
{
    GetOrSet(StopEngineKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

CloseAction ask(QWidget *parent, bool trayOffered, int running)
{
    if (hook())
        return hook()(trayOffered, running);
    const QString text = trayOffered
                             ? tr("关闭窗口时，Velmo2 可以留在系统托盘里，下载照常进行。")
                             : tr("关闭窗口后，下载服务仍在后台运行，下载照常进行。");
    QString details;
    // %n needs translate's plural form, which the local tr does not offer.
    if (running > 0)
        details = QCoreApplication::translate("ClosingChoice", "现在有 %n 个下载正在进行或排队。",
                                              nullptr, running) +
                  QLatin1Char('\n');
    details += trayOffered ? tr("留在托盘：窗口收起，点托盘图标可以再打开。\n"
                                "退出：Velmo2 关闭，下载服务仍在后台继续下载，下次打开时可以看到进度。\n"
                                "也可以先停止下载服务再退出。")
                           : tr("下次打开 Velmo2 时可以看到进度。也可以先停止下载服务再退出。");
    details += QLatin1Char('\n') + tr("这个选择会被记住，以后可以在“更多”菜单里更改。");
    // A message hook answers as the default button would.
    if (HasMessageHook())
        return AskYesNo(text + QLatin1Char('\n') + details)
                   ? (trayOffered ? CloseAction::KeepInTray : CloseAction::QuitKeepEngine)
                   : CloseAction::Cancel;
    QMessageBox box(QMessageBox::Question, tr("关闭 Velmo2"), text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("closingChoice"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(details);
    QPushButton *tray = nullptr;
    if (trayOffered)
        tray = box.addButton(tr("留在托盘"), QMessageBox::AcceptRole);
    QPushButton *keep = box.addButton(trayOffered ? tr("退出，后台继续下载") : tr("关闭，后台继续下载"),
                                      QMessageBox::AcceptRole);
    QPushButton *stop = box.addButton(tr("停止下载并退出"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // With the tray offered, Enter keeps the program in the tray; otherwise it quits and leaves
    // the engine running.
    box.setDefaultButton(tray ? tray : keep);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape reports the cancel button, and a box closed another way may report none; both fall
    // through to Cancel.
    if (tray && box.clickedButton() == tray)
        return CloseAction::KeepInTray;
    if (box.clickedButton() == keep)
        return CloseAction::QuitKeepEngine;
    if (box.clickedButton() == stop)
        return CloseAction::QuitStopEngine;
    return CloseAction::Cancel;
}

} // namespace ClosingChoice
