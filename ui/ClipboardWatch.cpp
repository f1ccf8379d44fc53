/*
 * Watches the system clipboard for links and offers each new one once, in a small stay-on-top
 * prompt near the bottom right of the primary screen. setOn stores the switch in the setting.
 * Switching on marks what the clipboard already holds as offered and connects dataChanged to
 * clipboardChanged; switching off disconnects and closes any open prompt. clipboardChanged keeps
 * only links not offered before, records them and passes them to offer. offer builds the prompt,
 * and its 下载 button hands the links to the add callback.
 */
#include "ui/ClipboardWatch.h"

#include "store/SettingsStore.h"
#include "sys/BrowserItem.h"
#include "ui/Messages.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString OnSetting = QStringLiteral("WatchClipboard");

} // namespace

ClipboardWatch::ClipboardWatch(AddLinks add, QWidget *window)
    : QObject(window), m_add(std::move(add)), m_window(window)
{
    // Only the exact stored text "1" switches the watch on at start; any other value leaves it
    // off.
    if (ReadSetting(OnSetting) == QLatin1String("1"))
        setOn(true);
}

void ClipboardWatch::setOn(bool on)
{
    // Returning early keeps a repeated call from rewriting the setting or connecting dataChanged a
    // second time, which would run clipboardChanged twice for each copy.
    if (on == m_on)
        return;
    m_on = on;
    GetOrSet(OnSetting, on ? QStringLiteral("1") : QStringLiteral("0"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!on) {
        // Drops every connection from the clipboard to this object. m_offered is kept, so links
        // offered before switching off are not offered again after switching back on.
        disconnect(clipboard, nullptr, this, nullptr);
        if (m_prompt)
            m_prompt->close();
        return;
    }
    // What was copied before the watch began is not news.
    for (const QString &link : LinksInText(clipboard->text()))
        m_offered.insert(link);
    connect(clipboard, &QClipboard::dataChanged, this, &ClipboardWatch::clipboardChanged);
}

void ClipboardWatch::clipboardChanged()
{
    QStringList fresh;
    // Only links never offered count: if the clipboard holds A and B and A was offered earlier,
    // the prompt offers B alone.
    for (const QString &link : LinksInText(QGuiApplication::clipboard()->text()))
        if (!m_offered.contains(link))
            fresh << link;
    if (fresh.isEmpty())
        return;
    for (const QString &link : fresh)
        m_offered.insert(link);
    offer(fresh);
}

void ClipboardWatch::offer(const QStringList &links)
{
    // A newer copy replaces an unanswered prompt rather than stacking another.
    if (m_prompt)
        m_prompt->close();
    // The prompt is shown without taking focus, so it does not pull the keyboard away from the
    // window being typed in.
    auto *prompt = new QWidget(m_window, Qt::Tool | Qt::WindowStaysOnTopHint);
    prompt->setObjectName(QStringLiteral("clipboardPrompt"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setAttribute(Qt::WA_ShowWithoutActivating);
    prompt->setWindowTitle(tr("剪贴板中的链接"));
    auto *layout = new QVBoxLayout(prompt);
    const QString heading = links.size() == 1
                                ? tr("剪贴板中有一个链接, 要下载吗?")
                                : tr("剪贴板中有 %1 个链接, 要下载吗?").arg(links.size());
    layout->addWidget(new QLabel(heading));
    auto *list = new QLabel;
    list->setObjectName(QStringLiteral("clipboardLinks"));
    QStringList shown;
    const QFontMetrics metrics(list->font());
    // At most five links are listed, each cut in the middle to 360 pixels; with seven links the
    // list shows five lines and then an ellipsis line.
    for (const QString &link : links.mid(0, 5))
        shown << metrics.elidedText(link, Qt::ElideMiddle, 360);
    if (links.size() > 5)
        shown << QStringLiteral("……");
    list->setText(shown.join(QLatin1Char('\n')));
    list->setTextFormat(Qt::PlainText);
    layout->addWidget(list);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *download = new QPushButton(tr("下载"));
    download->setObjectName(QStringLiteral("clipboardDownload"));
    auto *ignore = new QPushButton(tr("忽略"));
    ignore->setObjectName(QStringLiteral("clipboardIgnore"));
    buttons->addWidget(download);
    buttons->addWidget(ignore);
    layout->addLayout(buttons);
    connect(ignore, &QPushButton::clicked, prompt, &QWidget::close);
    // The lambda holds its own copy of the list, so the links outlive this call. RunShowingErrors
    // reports a failure of the add under the ADDUri heading.
    connect(download, &QPushButton::clicked, prompt, [this, prompt, links] {
        prompt->close();
        RunShowingErrors(tr("ADDUri 失败:"), [&] { m_add(links); });
    });
    prompt->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Places the prompt 16 pixels from the right and 48 from the bottom of the screen's usable
        // area; adjustSize above gives the size this needs.
        prompt->move(area.right() - prompt->width() - 16, area.bottom() - prompt->height() - 48);
    }
    // m_prompt is a QPointer, so it turns null once the closed prompt is deleted. offer and setOn
    // rely on this to tell whether a prompt is still open.
    m_prompt = prompt;
    prompt->show();
}
