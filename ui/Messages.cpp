/*
 * Routes message boxes and yes/no questions through the UI thread. onUi runs the box there and
 * blocks the calling thread until it is answered, while ShowMessageLater queues a non-modal box
 * and returns at once. A hook set by SetMessageHook takes the place of the screen and supplies the
 * answer. While g_closing is set, boxes are skipped and questions answer No. Texts are shown as
 * plain text, with carriage returns turned into line feeds.
 */
#include "ui/Messages.h"

#include "sys/AppState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <atomic>
#include <QPushButton>
#include <QTextDocument>
#include <QThread>
#include <memory>

namespace {

MessageHook &hook()
{
    // A function-local static, so the hook exists before its first use, whatever the order of
    // static initialisation.
    static MessageHook h;
    return h;
}

bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs fn on the UI thread and waits for its answer.
bool onUi(const std::function<bool()> &fn)
{
    // Without an application object there is no UI thread to hand over to, so fn runs on the
    // caller's thread.
    if (onUiThread() || !QCoreApplication::instance())
        return fn();
    bool answer = false;
    // A blocking queued call from the UI thread itself would deadlock, which the check above rules
    // out. The lambda captures answer by reference, which works only because this call returns
    // after fn has run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = fn(); }, Qt::BlockingQueuedConnection);
    return answer;
}

QWidget *owner()
{
    // Null when no window of the program is active; the box then has no parent.
    return QApplication::activeWindow();
}

} // namespace

void SetMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

bool MessageHookSet()
{
    return bool(hook());
}

QString MessageCaption(int kind)
{
    switch (kind) {
    case MsgInfo:
        return QCoreApplication::translate("Messages", "Velmo2提示信息");
    case MsgError:
        return QCoreApplication::translate("Messages", "Velmo2错误信息");
    case MsgWarning:
        return QCoreApplication::translate("Messages", "Velmo2警告信息");
    // The program's name as the window shows it; the installed file is "velmo2".
    default: return QStringLiteral("Velmo2");
    }
}

// The program's texts break lines with a lone carriage return; a message box
// only breaks at line feeds.
static QString displayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

static QMessageBox *messageBox(const QString &text, int kind)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (kind == MsgInfo)
        icon = QMessageBox::Information;
    else if (kind == MsgError)
        icon = QMessageBox::Critical;
    else if (kind == MsgWarning)
        icon = QMessageBox::Warning;
    auto *box = new QMessageBox(icon, MessageCaption(kind), displayText(text), QMessageBox::Ok, owner());
    // Messages carry what an engine or another machine said; Qt would take
    // text that looks like markup for markup.
    box->setTextFormat(Qt::PlainText);
    // Only the three known kinds stay on top; a plain message (kind 0 or any other value) does
    // not.
    if (kind >= MsgInfo && kind <= MsgWarning)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    return box;
}

bool ShowMessage(const QString &text, int kind)
{
    const QString caption = MessageCaption(kind);
    // The answer from the hook or the box is dropped: ShowMessage returns true whatever happened.
    onUi([&] {
        if (hook())
            return hook()(text, caption, false);
        // A message that reaches a closing window would hold up its end.
        if (g_closing)
            return false;
        std::unique_ptr<QMessageBox> box(messageBox(text, kind));
        box->exec();
        return true;
    });
    return true;
}

void ShowMessageWithoutWaiting(const QString &text, int kind)
{
    if (onUiThread() || !QCoreApplication::instance()) {
        ShowMessage(text, kind);
        return;
    }
    ShowMessageLater(text, kind);
}

void ShowMessageLater(const QString &text, int kind)
{
    if (!QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [text, kind] {
            if (hook()) {
                hook()(text, MessageCaption(kind), false);
                return;
            }
            if (g_closing)
                return;
            QMessageBox *box = messageBox(text, kind);
            // Nobody waits on this box, so it deletes itself when the user closes it.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->show();
        },
        Qt::QueuedConnection);
}

namespace {
std::atomic<bool> g_lastDefaultYes{true};
}

bool LastQuestionDefaultedToYes()
{
    return g_lastDefaultYes;
}

bool AskYesNo(const QString &text, const QString &caption, bool defaultYes)
{
    // Recorded before the hook runs, so a test's hook can read it through
    // LastQuestionDefaultedToYes.
    g_lastDefaultYes = defaultYes;
    const QString title = caption == QLatin1String("0")
                              ? QCoreApplication::translate("Messages", "温馨提示")
                              : caption;
    return onUi([&] {
        if (hook())
            return hook()(text, title, true);
        if (g_closing)
            return false;
        QMessageBox box(QMessageBox::NoIcon, title, displayText(text), QMessageBox::Yes | QMessageBox::No, owner());
        box.setTextFormat(Qt::PlainText);
        // Escape answers No, whichever button is the default.
        box.setEscapeButton(QMessageBox::No);
        box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    });
}

bool RunShowingErrors(const QString &prefix, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        // Only std::exception is caught; any other thrown type goes on to the caller.
        ShowMessage(prefix + QString::fromUtf8(e.what()));
    }
    return false;
}

QString PlainTextTip(const QString &text)
{
    // Text that Qt would not take for rich text comes back unchanged; otherwise it is escaped and
    // wrapped in a paragraph that keeps its spaces and line breaks, so "<b>x</b>" shows as those
    // eight characters.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QHBoxLayout *AcceptCancelRow(QDialog *dialog, const QString &acceptCaption, int height)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(acceptCaption);
    auto *cancel = new QPushButton(QCoreApplication::translate("Messages", "取消"));
    for (QPushButton *button : {ok, cancel})
        if (height > 0)
            button->setFixedHeight(height);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The layout and its buttons have no parent until the caller adds the row to a layout of the
    // dialog.
    return buttons;
}
