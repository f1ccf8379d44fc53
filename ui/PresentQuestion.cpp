/*
 * Turns each item held back by a DownloadService::PresentQuestion into one choice and hands all
 * the choices to the service's addPresent. AskAboutPresent walks the items in order and calls ask
 * for each until an answer marked forAll is stored, which is then reused for the rest. ask prefers
 * the installed test hook, then the message hook's yes/no, and only then a modal QMessageBox.
 * PresentQuestionText builds the wording that both the dialog and the yes/no path show.
 */
#include "ui/PresentQuestion.h"

#include "service/wayin/DoorRules.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static, so the hook exists on first use and stays empty until SetPresentHook
// stores one.
PresentHook &hook()
{
    static PresentHook h;
    return h;
}

// Any state not matched here, an empty one included, reads as removed.
QString stateWords(const QString &state)
{
    if (state == QLatin1String("complete"))
        return QCoreApplication::translate("PresentQuestion", "已完成");
    if (state == QLatin1String("active"))
        return QCoreApplication::translate("PresentQuestion", "正在下载");
    if (state == QLatin1String("waiting"))
        return QCoreApplication::translate("PresentQuestion", "等待中");
    if (state == QLatin1String("paused"))
        return QCoreApplication::translate("PresentQuestion", "已暂停");
    if (state == QLatin1String("error"))
        return QCoreApplication::translate("PresentQuestion", "失败");
    return QCoreApplication::translate("PresentQuestion", "已删除");
}

// more is the number of items still to come after this one; it sets the checkbox's plural text and
// decides whether the checkbox appears at all.
PresentAnswer ask(QWidget *parent, const DownloadService::Present &present, int more)
{
    if (hook())
        return hook()(present);
    // A test that answers yes or no: yes adds it again under a new name.
    if (HasMessageHook())
        return {AskYesNo(PresentQuestionText(present) + QLatin1Char('\n') +
                         QCoreApplication::translate("PresentQuestion", "是否另起名称重新下载？"))
                    ? PresentAnswer::NewName
                    : PresentAnswer::Skip,
                false};
    QMessageBox box(QMessageBox::Question,
                    QCoreApplication::translate("PresentQuestion", "重复的下载"),
                    PresentQuestionText(present), QMessageBox::NoButton, parent);
    // The name and the link come from outside: shown as they are.
    box.setTextFormat(Qt::PlainText);
    QPushButton *show = box.addButton(QCoreApplication::translate("PresentQuestion", "显示已有的"),
                                      QMessageBox::ActionRole);
    QPushButton *again =
        box.addButton(QCoreApplication::translate("PresentQuestion", "重新下载，另起名称"),
                      QMessageBox::AcceptRole);
    QPushButton *replace = nullptr;
    if (present.replaceable)
        replace = box.addButton(QCoreApplication::translate("PresentQuestion", "替换"),
                                QMessageBox::DestructiveRole);
    QPushButton *skip = box.addButton(QCoreApplication::translate("PresentQuestion", "跳过"),
                                      QMessageBox::RejectRole);
    // Enter picks showing the existing item, and Escape or closing the window picks skip.
    box.setDefaultButton(show);
    box.setEscapeButton(skip);
    QCheckBox forAll(
        QCoreApplication::translate("PresentQuestion", "其余 %n 项也这样处理", nullptr, more));
    if (more > 0)
        box.setCheckBox(&forAll);
    // A second start or the browser may ask while the window is in the tray.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, parent && !parent->isVisible());
    box.exec();
    // Skip, Escape and closing the window all leave what at its default Skip.
    PresentAnswer answer;
    // The checkbox counts only when it was shown, so the last item never passes forAll on.
    answer.forAll = more > 0 && forAll.isChecked();
    if (box.clickedButton() == show)
        answer.what = PresentAnswer::Show;
    else if (box.clickedButton() == again)
        answer.what = PresentAnswer::NewName;
    else if (replace && box.clickedButton() == replace)
        answer.what = PresentAnswer::Replace;
    return answer;
}

} // namespace

void SetPresentHook(PresentHook h)
{
    hook() = std::move(h);
}

QString PresentQuestionText(const DownloadService::Present &present)
{
    QStringList lines;
    // An item can be both in the list and on disk, which gives two lines; neither of the two means
    // the clash lies within this same addition.
    if (!present.gid.isEmpty())
        lines << QCoreApplication::translate("PresentQuestion", "“%1”已在下载列表中（%2）。")
                     .arg(present.name, stateWords(present.state));
    if (present.onDisk)
        lines << QCoreApplication::translate("PresentQuestion", "文件夹中已有同名文件：%1")
                     .arg(present.path);
    if (present.gid.isEmpty() && !present.onDisk)
        lines << QCoreApplication::translate("PresentQuestion", "这次添加的项目中已有同名文件：%1")
                     .arg(present.name);
    // Named as a refusal names it: a link may carry a password or a signed query.
    lines << QCoreApplication::translate("PresentQuestion", "链接：%1")
                 .arg(RefusedItemName({AddRequest::Kind::Link, present.link}).left(300));
    if (present.onDisk && !present.replaceable)
        lines << QCoreApplication::translate(
            "PresentQuestion", "那里的文件不是本程序下载完成的，或者仍在下载，不能替换。");
    lines << QCoreApplication::translate("PresentQuestion", "要怎样处理？");
    return lines.join(QLatin1Char('\n'));
}

DownloadService::Outcome
AskAboutPresent(QWidget *parent, DownloadService &service,
                const DownloadService::PresentQuestion &question,
                const std::function<void(const DownloadService::Present &)> &show)
{
    using IfPresent = AddRequest::Item::IfPresent;
    // Show and Skip leave their slot empty, so only NewName and Replace carry a choice to
    // addPresent.
    std::vector<std::optional<IfPresent>> answers(question.present.size());
    std::optional<PresentAnswer> forAll;
    bool shown = false;
    for (size_t p = 0; p < question.present.size(); ++p) {
        const DownloadService::Present &present = question.present[p];
        // Example: with 4 items, the first dialog offers "the other 3"; once that box is ticked,
        // the stored answer serves items 2 to 4 without asking.
        PresentAnswer answer =
            forAll ? *forAll : ask(parent, present, int(question.present.size() - p - 1));
        if (answer.forAll)
            forAll = answer;
        // "替换" for all reaches only the items where it was offered.
        if (answer.what == PresentAnswer::Replace && !present.replaceable)
            answer.what = PresentAnswer::Skip;
        switch (answer.what) {
        case PresentAnswer::Show:
            // One is enough to look at; showing every one would open a
            // file manager per item.
            if (!shown && show)
                show(present);
            // Set even when show is empty, so any later Show answer stays silent as well.
            shown = true;
            break;
        case PresentAnswer::NewName:
            answers[p] = IfPresent::NewName;
            break;
        case PresentAnswer::Replace:
            answers[p] = IfPresent::Replace;
            break;
        case PresentAnswer::Skip:
            break;
        }
    }
    return service.addPresent(question, answers);
}
