/*
 * Edits the addresses of a TrackerSubscription's tracker lists and shows what its last fetch
 * brought. The text field starts from the subscription's addresses, one per line. The fetch button
 * and OK both store the edited text through keep first, and a refused list leaves the dialog open.
 * The status label also follows the subscription's updated signal, so a fetch started here or
 * elsewhere shows up while the dialog is open.
 */
#include "ui/TrackerDialog.h"

#include "service/torrents/TrackerSubscription.h"
#include "ui/Messages.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TrackerDialog::TrackerDialog(TrackerSubscription &subscription, QWidget *parent)
    : QDialog(parent), m_subscription(subscription)
{
    setWindowTitle(tr("Tracker 订阅"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(tr("Tracker 列表的地址，每行一个（仅限 http 和 https）。"
                               "启动时和每天获取一次，其中的 Tracker 会加入所有种子下载。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    urlsField = new QPlainTextEdit(this);
    urlsField->setObjectName(QStringLiteral("trackerUrls"));
    urlsField->setAccessibleName(tr("Tracker 列表地址"));
    urlsField->setPlainText(m_subscription.urls().join(QLatin1Char('\n')));
    layout->addWidget(urlsField);
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("trackerStatus"));
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(statusLabel);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    fetchButton = buttons->addButton(tr("立即更新"), QDialogButtonBox::ActionRole);
    fetchButton->setObjectName(QStringLiteral("trackerFetch"));
    // Stores the edited addresses first so the fetch uses them; nothing is fetched when they are
    // refused.
    connect(fetchButton, &QPushButton::clicked, this, [this] {
        if (!keep())
            return;
        m_subscription.refresh();
        showStatus();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &TrackerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(&m_subscription, &TrackerSubscription::updated, this, &TrackerDialog::showStatus);
    showStatus();
    resize(560, 360);
}

bool TrackerDialog::keep()
{
    QString error;
    // Every line, blank ones included, is passed on; setUrls decides what it accepts and fills
    // error when it refuses.
    if (!m_subscription.setUrls(urlsField->toPlainText().split(QLatin1Char('\n')), &error)) {
        ShowMessage(error, MsgError);
        return false;
    }
    return true;
}

void TrackerDialog::accept()
{
    // Compared with the list as stored after keep, so OK starts a fetch only when that list
    // differs; OK on an unchanged list just closes.
    const QStringList before = m_subscription.urls();
    if (!keep())
        return;
    if (m_subscription.urls() != before)
        m_subscription.refresh();
    QDialog::accept();
}

void TrackerDialog::showStatus()
{
    const StoredTrackers current = m_subscription.current();
    QString text;
    // The first case that holds wins: a running fetch, then the subscription's own status text,
    // then the tracker count, then the never-fetched text. The time of the last successful fetch
    // is added below whichever was chosen.
    if (m_subscription.isFetching())
        text = tr("正在获取…");
    else if (!m_subscription.statusText().isEmpty())
        text = m_subscription.statusText();
    else if (!current.trackers.isEmpty())
        text = tr("正在使用 %n 个 Tracker", nullptr, int(current.trackers.size()));
    else
        text = tr("尚未获取任何 Tracker 列表。");
    if (current.fetchedAt.isValid())
        text += QLatin1Char('\n') +
                tr("上次成功获取：%1")
                    .arg(QLocale().toString(current.fetchedAt.toLocalTime(), QLocale::ShortFormat));
    statusLabel->setText(text);
    // Disabled while a fetch runs, so this dialog cannot start another one until the status is
    // shown again with no fetch running.
    fetchButton->setEnabled(!m_subscription.isFetching());
}
