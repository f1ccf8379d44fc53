/*
 * SpeedField turns a number and a KiB/s or MiB/s unit into bytes per second and back.
 * SpeedLimitDialog pairs two such fields over SpeedLimits, hiding the upload field when it does
 * not apply. ScheduleDialog puts a ScheduleGrid under radio-button brushes, whose ids are
 * HourState values, and a switch that enables the grid. CountdownDialog follows WhenDone's tick
 * and end signals and deletes itself once closed; WhenDoneActionName gives each action's label.
 */
#include "ui/SpeedDialogs.h"

#include "ui/ScheduleGrid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Binary multiples, matching the KiB/s and MiB/s labels.
constexpr qint64 KB = 1024, MB = 1024 * 1024;

} // namespace

SpeedField::SpeedField(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    number = new QDoubleSpinBox;
    number->setDecimals(1);
    number->setRange(0, 1000000);
    // The special text replaces the minimum value 0, so 0 reads as no limit.
    number->setSpecialValueText(tr("不限"));
    number->setMinimumWidth(110);
    unit = new QComboBox;
    unit->addItems({QStringLiteral("KiB/s"), QStringLiteral("MiB/s")});
    layout->addWidget(number, 1);
    layout->addWidget(unit);
}

void SpeedField::setAccessibleNames(const QString &name)
{
    number->setAccessibleName(name);
    unit->setAccessibleName(tr("%1的单位").arg(name));
}

qint64 SpeedField::bytesPerSecond() const
{
    // Index 1 is MiB/s. For example, 1.5 MiB/s gives llround(1.5 × 1048576) = 1572864 bytes per
    // second.
    return qint64(std::llround(number->value() * double(unit->currentIndex() == 1 ? MB : KB)));
}

void SpeedField::setBytesPerSecond(qint64 bytes)
{
    // Values from 1 MiB/s up are shown in MiB/s and smaller ones in KiB/s. With one decimal, 1000
    // bytes shows as 1.0 KiB/s and comes back as 1024. A negative value is shown as 0, that is, no
    // limit.
    const bool inMB = bytes >= MB;
    unit->setCurrentIndex(inMB ? 1 : 0);
    number->setValue(double(std::max<qint64>(bytes, 0)) / double(inMB ? MB : KB));
}

SpeedLimitDialog::SpeedLimitDialog(const QString &title, const QString &note,
                                   const SpeedLimits &limits, bool withUpload, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("SpeedLimitDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    downloadField = new SpeedField;
    downloadField->setBytesPerSecond(limits.download);
    form->addRow(tr("下载速度上限："), downloadField);
    uploadField = new SpeedField;
    // The upload field is always created and filled, so limits() can query it even when it is
    // hidden.
    uploadField->setBytesPerSecond(limits.upload);
    if (withUpload)
        form->addRow(tr("上传速度上限："), uploadField);
    else
        uploadField->hide();
    downloadField->setAccessibleNames(tr("下载速度上限"));
    uploadField->setAccessibleNames(tr("上传速度上限"));
    layout->addLayout(form);
    auto *hint = new QLabel(note);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

SpeedLimits SpeedLimitDialog::limits() const
{
    return {downloadField->bytesPerSecond(),
            uploadField->isHidden() ? 0 : uploadField->bytesPerSecond()};
}

ScheduleDialog::ScheduleDialog(const WeekPlan &plan, bool on, const SpeedLimits &profile,
                               QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("计划"));
    setObjectName(QStringLiteral("ScheduleDialog"));
    auto *layout = new QVBoxLayout(this);
    onSwitch = new QCheckBox(tr("按计划调整下载"));
    onSwitch->setChecked(on);
    layout->addWidget(onSwitch);

    auto *brushRow = new QHBoxLayout;
    brushRow->addWidget(new QLabel(tr("拖动鼠标涂抹：")));
    brushes = new QButtonGroup(this);
    grid = new ScheduleGrid;
    grid->setPlan(plan);
    const struct
    {
        HourState state;
        QString text;
    } kinds[] = {
        {HourState::Full, tr("全速")},
        {HourState::Limited,
         tr("限速 (下载 %1，上传 %2)").arg(SpeedText(profile.download), SpeedText(profile.upload))},
        {HourState::Stopped, tr("停止")}};
    for (const auto &kind : kinds) {
        auto *button = new QRadioButton(kind.text);
        QPixmap swatch(12, 12);
        swatch.fill(ScheduleGrid::colourOf(kind.state));
        button->setIcon(QIcon(swatch));
        // Each button's id is its HourState, which idClicked converts back through char.
        brushes->addButton(button, int(kind.state));
        brushRow->addWidget(button);
        // The button checked at first matches the grid's own default brush.
        if (kind.state == grid->brush())
            button->setChecked(true);
    }
    brushRow->addStretch(1);
    connect(brushes, &QButtonGroup::idClicked, this,
            [this](int id) { grid->setBrush(HourState(char(id))); });
    layout->addLayout(brushRow);
    layout->addWidget(grid);
    // While the switch is off the grid cannot be painted; plan() still returns the grid's plan
    // either way.
    grid->setEnabled(on);
    connect(onSwitch, &QCheckBox::toggled, grid, &QWidget::setEnabled);

    auto *note =
        new QLabel(tr("计划只在 Velmo2 运行时生效：每到整点，按该小时的格子调整。\n"
                      "“停止”暂停正在进行的下载；回到“全速”或“限速”时，只继续由计划暂停的下载。"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

WeekPlan ScheduleDialog::plan() const
{
    return grid->plan();
}

bool ScheduleDialog::isOn() const
{
    return onSwitch->isChecked();
}

QString WhenDoneActionName(WhenDone::Action action)
{
    switch (action) {
    case WhenDone::Action::Nothing:
        return QCoreApplication::translate("SpeedDialogs", "无操作");
    case WhenDone::Action::Quit:
        return QCoreApplication::translate("SpeedDialogs", "退出 Velmo2");
    case WhenDone::Action::Suspend:
        return QCoreApplication::translate("SpeedDialogs", "挂起");
    case WhenDone::Action::PowerOff:
        return QCoreApplication::translate("SpeedDialogs", "关机");
    }
    // Reached only for a value outside the four handled actions.
    return QString();
}

CountdownDialog::CountdownDialog(WhenDone &whenDone, WhenDone::Action action, int seconds,
                                 QWidget *parent)
    : QDialog(parent), m_action(action)
{
    setWindowTitle(tr("全部下载已完成"));
    setObjectName(QStringLiteral("CountdownDialog"));
    // The dialog deletes itself once closed, including when countdownEnded closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    text = new QLabel;
    layout->addWidget(text);
    cancelButton = new QPushButton(tr("取消"));
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
    // "取消" only tells WhenDone to cancel; the dialog itself is closed only through countdownEnded.
    connect(cancelButton, &QPushButton::clicked, &whenDone, &WhenDone::cancel);
    connect(&whenDone, &WhenDone::countdownTick, this, &CountdownDialog::showSeconds);
    connect(&whenDone, &WhenDone::countdownEnded, this, &QDialog::close);
    // Shows the starting count before the first tick arrives.
    showSeconds(seconds);
}

void CountdownDialog::showSeconds(int seconds)
{
    // %1 is the seconds left and %2 the action's name from WhenDoneActionName.
    text->setText(
        tr("全部下载已完成，%1 秒后将%2。").arg(seconds).arg(WhenDoneActionName(m_action)));
}
