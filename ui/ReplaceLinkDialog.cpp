/*
 * Builds the replace-link dialog: the current link, read-only and without its password when QUrl
 * can parse it, a field for the new link, and for a paused download a box to resume afterwards.
 * The "更换" button is enabled only once the new link holds non-space text. After the dialog is
 * accepted, the caller reads link() and resumeAfter().
 */
#include "ui/ReplaceLinkDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

ReplaceLinkDialog::ReplaceLinkDialog(const QString &currentLink, bool paused, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("更换链接"));
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(tr("从新链接接着下载。新链接的内容与已下载的部分相同时保留已下载的部分，"
                               "否则从头重新下载。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *form = new QFormLayout;
    // A password in the link is not shown.
    const QUrl current(currentLink);
    // Only a link QUrl accepts as valid goes through toDisplayString; anything else is shown
    // exactly as given.
    currentField = new QLineEdit(current.isValid() ? current.toDisplayString(QUrl::RemovePassword)
                                                   : currentLink,
                                 this);
    currentField->setObjectName(QStringLiteral("currentLink"));
    currentField->setAccessibleName(tr("当前链接"));
    currentField->setReadOnly(true);
    // Cursor at 0 so that a long link shows its start (scheme and host) rather than its end.
    currentField->setCursorPosition(0);
    // A link that could not be read is empty, so the placeholder explains the blank field.
    if (currentLink.isEmpty())
        currentField->setPlaceholderText(tr("（无法读取）"));
    linkField = new QLineEdit(this);
    linkField->setObjectName(QStringLiteral("newLink"));
    linkField->setAccessibleName(tr("新链接"));
    linkField->setPlaceholderText(QStringLiteral("https://"));
    form->addRow(tr("当前链接："), currentField);
    form->addRow(tr("新链接："), linkField);
    layout->addLayout(form);
    // resumeBox stays null for a download that is not paused, and resumeAfter relies on that.
    if (paused) {
        resumeBox = new QCheckBox(tr("更换后继续下载"), this);
        resumeBox->setObjectName(QStringLiteral("resumeAfterReplace"));
        resumeBox->setChecked(true);
        layout->addWidget(resumeBox);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(tr("更换"));
    // Disabled until something is typed, so an empty link cannot be accepted.
    ok->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(linkField, &QLineEdit::textChanged, ok,
            [ok](const QString &text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    linkField->setFocus();
}

QString ReplaceLinkDialog::link() const
{
    return linkField->text().trimmed();
}

bool ReplaceLinkDialog::resumeAfter() const
{
    // Always false without the box, that is, for a download that was not paused.
    return resumeBox && resumeBox->isChecked();
}
