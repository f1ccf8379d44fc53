#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The program in the desktop's tray (a StatusNotifierItem where the desktop
// offers one, the X tray otherwise): the speeds and the running downloads on
// its tooltip, a click shows or hides the window, and a menu for what is
// wanted without the window. The window owns it and feeds it after each pass.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // What the menu does, handed in by the window.
    struct Commands
    {
        std::function<void()> pauseAll;
        std::function<void()> resumeAll;
        std::function<void(bool)> setLimited;
        std::function<bool()> limited;
        // Fills the "全部完成后" submenu as it opens.
        std::function<void(QMenu *)> fillWhenDone;
        std::function<void()> quit;
        std::function<void()> showHistory;
    };

    TrayIcon(QWidget &window, Commands commands, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a tray to show the icon in.
    static bool available();
    // The setting "关闭窗口时留在托盘" (off unless the user chose it).
    static bool keepsRunningOnClose();
    static void setKeepsRunningOnClose(bool on);

    // The speeds (bytes per second) and the number of running downloads;
    // the tooltip is set only when its text changes. running < 0: the engine
    // does not run.
    void showSpeeds(qint64 down, qint64 up, int running);
    QString toolTip() const { return m_tip; }
    // How often the tooltip was set, for checking that nothing is redone.
    int toolTipChanges() const { return m_tipChanges; }

    // The window is shown and raised, or hidden when it is shown already.
    void toggleWindow();
    void showWindow();

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; }
    QAction *limitAction() const { return m_limit; }
    QAction *keepAction() const { return m_keep; }

private:
    QWidget &m_window;
    Commands m_commands;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_whenDone = nullptr;
    QAction *m_limit = nullptr;
    QAction *m_keep = nullptr;
    QString m_tip;
    int m_tipChanges = 0;
};
