#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TrackerSubscription;

// "Tracker 订阅": the addresses of the tracker lists the user subscribes to,
// one a line, what the last fetch brought, and a button to fetch now.
class TrackerDialog : public QDialog
{
    Q_OBJECT
public:
    TrackerDialog(TrackerSubscription &subscription, QWidget *parent = nullptr);
    void accept() override;

    QPlainTextEdit *urlsField = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *fetchButton = nullptr;

private:
    // Keeps the addresses; false, with a message, when they could not be kept.
    bool keep();
    void showStatus();

    TrackerSubscription &m_subscription;
};
