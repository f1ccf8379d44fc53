#pragma once

#include "service/speed/Schedule.h"
#include "service/speed/SpeedControl.h"
#include "service/speed/WhenDone.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class ScheduleGrid;

// A speed typed as a number and a unit (KiB/s or MiB/s); 0 is no limit.
class SpeedField : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedField(QWidget *parent = nullptr);
    qint64 bytesPerSecond() const;
    // What a screen reader calls the number and its unit.
    void setAccessibleNames(const QString &name);
    void setBytesPerSecond(qint64 bytes);

    QDoubleSpinBox *number = nullptr;
    QComboBox *unit = nullptr;
};

// "限速设置" (the quick limit's profile) and "限制速度" (one download's
// limits): a download and an upload speed. Without upload (a download that
// is not a torrent) its field is not shown.
class SpeedLimitDialog : public QDialog
{
    Q_OBJECT
public:
    SpeedLimitDialog(const QString &title, const QString &note, const SpeedLimits &limits,
                     bool withUpload, QWidget *parent = nullptr);
    SpeedLimits limits() const;

    SpeedField *downloadField = nullptr;
    SpeedField *uploadField = nullptr;
};

// "计划": the week's grid, the brush to paint it with, the switch.
class ScheduleDialog : public QDialog
{
    Q_OBJECT
public:
    ScheduleDialog(const WeekPlan &plan, bool on, const SpeedLimits &profile,
                   QWidget *parent = nullptr);
    WeekPlan plan() const;
    bool isOn() const;

    ScheduleGrid *grid = nullptr;
    QCheckBox *onSwitch = nullptr;
    QButtonGroup *brushes = nullptr;
};

// The countdown before the action chosen for when all is done, with "取消".
class CountdownDialog : public QDialog
{
    Q_OBJECT
public:
    CountdownDialog(WhenDone &whenDone, WhenDone::Action action, int seconds,
                    QWidget *parent = nullptr);
    QLabel *text = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    void showSeconds(int seconds);
    WhenDone::Action m_action;
};

QString WhenDoneActionName(WhenDone::Action action);
