/*
 * Builds the seeding dialog: a share-ratio field and a minutes field, prefilled with the caller's
 * strings, plus OK and Cancel buttons. Both values come back trimmed but not parsed, so the caller
 * must check them.
 */
#include "ui/SeedingDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SeedingDialog::SeedingDialog(const QString &ratio, const QString &minutes, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("做种设置"));
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(tr("下载完成后继续做种，直到达到分享率或做种时间（先到者为准）。"
                               "重启后仍会继续，直到达到目标。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    // No validator is set on either field, so any text, including non-numbers, can come back.
    ratioField = new QLineEdit(ratio, this);
    ratioField->setObjectName(QStringLiteral("seedRatio"));
    ratioField->setAccessibleName(tr("做种分享率"));
    ratioField->setPlaceholderText(tr("如 1.5；0 为不限"));
    minutesField = new QLineEdit(minutes, this);
    minutesField->setObjectName(QStringLiteral("seedTime"));
    minutesField->setAccessibleName(tr("做种时间（分钟）"));
    minutesField->setPlaceholderText(tr("如 60；留空为不限"));
    form->addRow(tr("做种分享率："), ratioField);
    form->addRow(tr("做种时间（分钟）："), minutesField);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString SeedingDialog::ratio() const
{
    // Trimmed so that a field holding only spaces reads as empty.
    return ratioField->text().trimmed();
}

QString SeedingDialog::minutes() const
{
    return minutesField->text().trimmed();
}
