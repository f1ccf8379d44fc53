#pragma once

#include <QDialog>

class QLineEdit;

// "做种设置": a torrent's own seeding goal, a share ratio and a time in
// minutes; either may stay empty (the engine's setting then holds).
class SeedingDialog : public QDialog
{
    Q_OBJECT
public:
    SeedingDialog(const QString &ratio, const QString &minutes, QWidget *parent = nullptr);
    QString ratio() const;
    QString minutes() const;

    QLineEdit *ratioField = nullptr;
    QLineEdit *minutesField = nullptr;
};
