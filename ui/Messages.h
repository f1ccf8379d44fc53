#pragma once

#include <QString>
#include <functional>

class QDialog;
class QHBoxLayout;

// Message kinds: 0 plain (any other value too), 1 information, 2 error, 3 warning.
enum MessageKind { MsgPlain = 0, MsgInfo = 1, MsgError = 2, MsgWarning = 3 };

// Shows text modally with the kind's caption and icon; from another thread it
// is shown through the UI thread and waits there. Always true.
bool ShowMessage(const QString &text, int kind = MsgPlain);
// ShowMessage on the UI thread. From another thread the message is queued to
// the UI thread and shown without waiting for the user, so a worker reporting
// its outcome is not held up behind the box.
void ShowMessageWithoutWaiting(const QString &text, int kind = MsgPlain);
// A box that shows once the event loop gets to it and waits for nobody, from
// any thread (the UI thread included: the caller may be holding up the
// refresh worker).
void ShowMessageLater(const QString &text, int kind = MsgPlain);
// Yes/No question; caption "0" stands for "温馨提示". True for Yes. Enter
// answers Yes unless defaultYes is false.
bool AskYesNo(const QString &text, const QString &caption = QStringLiteral("0"), bool defaultYes = true);
// Whether the last question asked had Yes as its default (tests read it).
bool LastQuestionDefaultedToYes();

// A dialog's bottom row: the accepting button (the default) and "取消",
// aligned right; height 0 leaves the buttons their own height.
QHBoxLayout *AcceptCancelRow(QDialog *dialog, const QString &acceptCaption, int height = 0);

// Runs action; an exception it throws is shown behind prefix instead of
// ending the program. False when it threw.
bool RunShowingErrors(const QString &prefix, const std::function<void()> &action);

// Tests answer messages and questions here instead of on screen. The hook
// gets the text, the caption and whether it is a question; its result is the answer.
using MessageHook = std::function<bool(const QString &text, const QString &caption, bool question)>;
void SetMessageHook(MessageHook hook);
// Whether a test answers the messages.
bool MessageHookSet();

QString MessageCaption(int kind);

// A tooltip that shows text as it is: Qt takes a tooltip that looks like
// markup for markup, and the text may come from an engine or another machine.
QString PlainTextTip(const QString &text);
