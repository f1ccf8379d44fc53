#pragma once

#include "service/wayin/DownloadOptions.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// "更多选项" of the add dialog: every option of a new download, empty for
// the engine's own defaults.
class DownloadOptionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadOptionsPanel(QWidget *parent = nullptr);

    DownloadOptions options() const;
    // Fills the fields a pasted command gave; the others stay as they are.
    void fill(const DownloadOptions &options);
    // Puts the cursor into the field a message named.
    void focusField(const QString &fieldName);

    QLineEdit *out = nullptr;
    QLineEdit *split = nullptr;
    QLineEdit *connections = nullptr;
    QLineEdit *userAgent = nullptr;
    QLineEdit *referer = nullptr;
    QLineEdit *cookie = nullptr;
    QPlainTextEdit *headers = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *password = nullptr;
    QLineEdit *proxy = nullptr;
    QLineEdit *checksum = nullptr;
    QPlainTextEdit *mirrors = nullptr;
    QLineEdit *speedLimit = nullptr;
    QCheckBox *startPaused = nullptr;
    QLineEdit *seedRatio = nullptr;
    QLineEdit *seedTime = nullptr;
    // Says where secrets go, while one is filled in.
    QLabel *secretNote = nullptr;

Q_SIGNALS:
    // A note was shown or hidden: the panel's height changed.
    void grown();

private:
    void showSecretNote();
};
