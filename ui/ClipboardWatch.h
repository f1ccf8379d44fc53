#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>

class QWidget;

// "监视剪贴板": a link copied anywhere is offered once in a small prompt
// that asks nothing until it is answered; "下载" hands the links to add.
// Off unless switched on; the choice is kept in the setting "WatchClipboard".
class ClipboardWatch : public QObject
{
    Q_OBJECT
public:
    using AddLinks = std::function<void(const QStringList &links)>;
    ClipboardWatch(AddLinks add, QWidget *window);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    // The prompt on screen now, null when none.
    QWidget *prompt() const { return m_prompt; }

private:
    void clipboardChanged();
    void offer(const QStringList &links);

    AddLinks m_add;
    QWidget *m_window;
    bool m_on = false;
    QSet<QString> m_offered;
    QPointer<QWidget> m_prompt;
};
