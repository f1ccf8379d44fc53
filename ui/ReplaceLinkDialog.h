#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// "更换链接": the link a download comes from now, shown to compare and copy
// (without a password), a field for the new one, and for a paused download
// whether it goes on at once.
class ReplaceLinkDialog : public QDialog
{
    Q_OBJECT
public:
    ReplaceLinkDialog(const QString &currentLink, bool paused, QWidget *parent = nullptr);
    QString link() const;
    // Whether the download is resumed once it has the new link.
    bool resumeAfter() const;

    QLineEdit *currentField = nullptr;
    QLineEdit *linkField = nullptr;
    QCheckBox *resumeBox = nullptr; // only for a paused download
};
