/*
 * Draws download and upload speed as step curves over the last one to five minutes, scaled to the
 * peak in view. Speeds come in through addSpeeds, which also feeds a larger popup copy if one is
 * open. A five-second timer redraws only while the widget is visible and some speed in view is
 * above zero. In bare mode the widget is a clickable strip that opens the popup; otherwise it adds
 * a scale, a legend and a pointer line with its time and speeds.
 */
#include "ui/graph/SpeedGraph.h"

#include "sys/Fun.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

const QColor DownColour(0x2f, 0x7c, 0xd6);
const QColor UpColour(0x2f, 0xa1, 0x4f);

} // namespace

// m_now is the only clock the graph uses, so setClock can replace it; the popup is given the same
// one.
SpeedGraph::SpeedGraph(QWidget *parent)
    : QWidget(parent), m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setAccessibleName(tr("速度曲线"));
    setMouseTracking(true);
    // One pixel of a 240-pixel graph of five minutes is more than a second:
    // moving on every five seconds is smooth enough and cheap.
    m_tick = new QTimer(this);
    m_tick->setInterval(5000);
    connect(m_tick, &QTimer::timeout, this, [this] {
        // A graph that has come down to nothing but zeros stands still.
        if (!moving())
            m_tick->stop();
        update();
    });
}

bool SpeedGraph::moving() const
{
    // True while any speed within the last SpanMs is above zero.
    return m_history.peakSince(m_now() - SpeedHistory::SpanMs) > 0;
}

void SpeedGraph::setBare(bool bare)
{
    m_bare = bare;
    setCursor(bare ? Qt::PointingHandCursor : Qt::CrossCursor);
}

void SpeedGraph::addSpeeds(qint64 down, qint64 up)
{
    // Forwarded first, so the popup stays in step even while this strip is hidden.
    if (m_large)
        m_large->addSpeeds(down, up);
    // Nothing is redrawn when the sample is not taken or the widget cannot be seen.
    if (!m_history.add(m_now(), down, up) || !isVisible())
        return;
    update();
    if (!m_tick->isActive() && moving())
        m_tick->start();
}

bool SpeedGraph::ticking() const
{
    return m_tick->isActive();
}

void SpeedGraph::clear()
{
    if (m_large)
        m_large->clear();
    m_history.clear();
    if (isVisible())
        update();
}

void SpeedGraph::showEvent(QShowEvent *event)
{
    // The timer runs only while shown; hideEvent stops it.
    QWidget::showEvent(event);
    if (moving())
        m_tick->start();
}

void SpeedGraph::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick->stop();
}

qint64 SpeedGraph::span(qint64 now) const
{
    if (m_history.size() == 0)
        return 60 * 1000;
    // The age of the oldest sample, clamped between one minute and SpanMs. Example: oldest 30 s
    // ago gives 60000; 2 minutes ago gives 120000.
    return std::clamp<qint64>(now - m_history.at(0).atMs, 60 * 1000, SpeedHistory::SpanMs);
}

QString SpeedGraph::textAt(int x) const
{
    if (m_history.size() == 0 || width() <= 2)
        return QString();
    const qint64 now = m_now();
    const qint64 shown = span(now);
    // The drawing area starts at x = 1 and is width - 2 wide. Example: width 242 and x = 121 give
    // share 0.5, so at is now minus half the span.
    const double share = std::clamp(double(x - 1) / double(width() - 2), 0.0, 1.0);
    const qint64 at = now - shown + qint64(double(shown) * share);
    const SpeedHistory::Sample *sample = m_history.inForceAt(at);
    // No sample holds at that moment: no text.
    if (!sample)
        return QString();
    const auto rate = [](qint64 v) {
        // Below 1024 bytes per second the exact byte count is shown.
        return v < 1024 ? QString::number(v) + QStringLiteral(" B/s")
                        : SizeText(2, v) + QStringLiteral("/s");
    };
    return tr("%1  下载 %2  上传 %3")
        .arg(QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("HH:mm:ss")),
             rate(sample->down), rate(sample->up));
}

void SpeedGraph::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    const int x = int(event->position().x());
    QString text = textAt(x);
    if (m_bare)
        text = text.isEmpty() ? tr("单击查看速度曲线") : text + QLatin1Char('\n') + tr("单击查看速度曲线");
    QToolTip::showText(event->globalPosition().toPoint(), text, this);
    // The pointer line exists only in full mode, and is redrawn only when the pointer moves to
    // another column.
    if (!m_bare && x != m_pointerX) {
        m_pointerX = x;
        update();
    }
}

void SpeedGraph::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_pointerX >= 0) {
        m_pointerX = -1;
        update();
    }
}

void SpeedGraph::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Opens only if the button is released inside the strip, so a press that is dragged out does
    // nothing.
    if (m_bare && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openLarge();
}

void SpeedGraph::openLarge()
{
    // Created once, as this widget's child.
    if (!m_large) {
        // A popup of its own: it closes on a click elsewhere or Esc, and it
        // goes with this graph.
        m_large = new SpeedGraph(this);
        m_large->setWindowFlags(Qt::Popup);
        m_large->setObjectName(QStringLiteral("largeSpeedGraph"));
        m_large->setClock(m_now);
        m_large->resize(480, 200);
    }
    // The popup gets a copy of the history on each opening; addSpeeds keeps it current after that.
    m_large->m_history = m_history;
    m_large->setClock(m_now);
    // Above the strip, inside its screen.
    QPoint at = mapToGlobal(QPoint(0, 0)) - QPoint(0, m_large->height() + 4);
    if (const QScreen *screen = QGuiApplication::screenAt(mapToGlobal(rect().center()))) {
        const QRect area = screen->availableGeometry();
        // Clamped so the popup fits within the screen's width; when there is no room above the
        // strip, it goes below it.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - m_large->width())));
        if (at.y() < area.top())
            at.setY(mapToGlobal(QPoint(0, height())).y() + 4);
    }
    m_large->move(at);
    m_large->show();
}

void SpeedGraph::paintEvent(QPaintEvent *)
{
    // Counts paints.
    ++m_paints;
    QPainter painter(this);
    const QRectF area = rect().adjusted(1, 1, -1, -1);
    if (!m_bare) {
        painter.fillRect(rect(), palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_history.size() == 0)
        return;
    const qint64 now = m_now();
    // A young graph spreads what it has over a minute at least, five at most.
    const qint64 span = this->span(now);
    const qint64 from = now - span;
    // At least 1024, so zero speeds do not divide by zero and small speeds do not fill the height;
    // 0.9 leaves a tenth of it free. Example: peak 2048 puts 1024 at 45% of the height.
    const qint64 peak = std::max<qint64>(m_history.peakSince(from), 1024);
    auto x = [&](qint64 at) {
        // Times before the window are drawn at its left edge.
        return area.left() + area.width() * double(std::max(at, from) - from) / double(span);
    };
    auto y = [&](qint64 speed) {
        return area.bottom() - area.height() * 0.9 * double(speed) / double(peak);
    };
    // Each speed holds from its sample to the next one (or to now).
    auto curve = [&](bool down) {
        QPainterPath path;
        bool started = false;
        for (int i = 0; i < m_history.size(); ++i) {
            const SpeedHistory::Sample &s = m_history.at(i);
            // A sample whose span ends before the window is skipped; the first one still visible
            // starts at the left edge.
            const qint64 end = i + 1 < m_history.size() ? m_history.at(i + 1).atMs : now;
            if (end < from)
                continue;
            const double v = y(down ? s.down : s.up);
            if (!started) {
                path.moveTo(x(s.atMs), v);
                started = true;
            } else {
                path.lineTo(x(s.atMs), v);
            }
            path.lineTo(x(end), v);
        }
        return path;
    };
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath down = curve(true);
    if (!down.isEmpty()) {
        QPainterPath filled = down;
        // The fill closes the curve down to the bottom of the area.
        filled.lineTo(filled.currentPosition().x(), area.bottom());
        filled.lineTo(down.elementAt(0).x, area.bottom());
        filled.closeSubpath();
        QColor fill = DownColour;
        fill.setAlpha(m_bare ? 40 : 70);
        painter.fillPath(filled, fill);
        painter.setPen(QPen(DownColour, 1.2));
        painter.drawPath(down);
    }
    painter.setPen(QPen(UpColour, 1.2));
    painter.drawPath(curve(false));
    if (!m_bare) {
        // The scale: the peak and its half, each a faint line with its speed.
        painter.setRenderHint(QPainter::Antialiasing, false);
        QColor rule = palette().color(QPalette::Text);
        rule.setAlpha(60);
        for (const qint64 level : {peak, peak / 2}) {
            const int at = int(y(level));
            painter.setPen(QPen(rule, 1, Qt::DashLine));
            painter.drawLine(QPointF(area.left(), at), QPointF(area.right(), at));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QRectF(area.left() + 4, at + 1, area.width() - 8, fontMetrics().height()),
                             Qt::AlignLeft | Qt::AlignTop, SizeText(1, level) + QStringLiteral("/s"));
        }
        painter.drawText(
            area.adjusted(4, 2, -4, -2), Qt::AlignBottom | Qt::AlignLeft,
            tr("最近 %n 分钟  蓝: 下载  绿: 上传", nullptr, int((span + 59999) / 60000)));
        // The time under the pointer, with its speeds.
        if (m_pointerX >= area.left() && m_pointerX <= area.right()) {
            painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
            painter.drawLine(QPointF(m_pointerX, area.top()), QPointF(m_pointerX, area.bottom()));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignRight,
                             textAt(m_pointerX));
        }
    }
}
