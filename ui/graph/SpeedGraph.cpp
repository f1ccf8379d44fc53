#include "ui/graph/SpeedGraph.h"

#include "sys/Fun.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

const QColor DownColour(0x2f, 0x7c, 0xd6);
const QColor UpColour(0x2f, 0xa1, 0x4f);

} // namespace

SpeedGraph::SpeedGraph(QWidget *parent)
    : QWidget(parent), m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setAccessibleName(tr("速度曲线"));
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
    return m_history.peakSince(m_now() - SpeedHistory::SpanMs) > 0;
}

void SpeedGraph::addSpeeds(qint64 down, qint64 up)
{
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
    m_history.clear();
    if (isVisible())
        update();
}

void SpeedGraph::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (moving())
        m_tick->start();
}

void SpeedGraph::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick->stop();
}

void SpeedGraph::paintEvent(QPaintEvent *)
{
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
    const qint64 span =
        std::clamp<qint64>(now - m_history.at(0).atMs, 60 * 1000, SpeedHistory::SpanMs);
    const qint64 from = now - span;
    const qint64 peak = std::max<qint64>(m_history.peakSince(from), 1024);
    auto x = [&](qint64 at) {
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
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignRight,
                         SizeText(1, peak) + QStringLiteral("/s"));
        painter.drawText(
            area.adjusted(4, 2, -4, -2), Qt::AlignBottom | Qt::AlignLeft,
            tr("最近 %n 分钟  蓝: 下载  绿: 上传", nullptr, int((span + 59999) / 60000)));
    }
}
