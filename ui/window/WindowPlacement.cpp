/*
 * Saves and restores the window's geometry (Qt's saveGeometry bytes in Base64) and the list's
 * column widths (comma-separated) in the settings store, and centres a window over another.
 * GrowingColumn keeps one table column filling the viewport. It recomputes on each viewport resize
 * and on each other column's resize. m_fitting marks its own width changes, so the sectionResized
 * handler does not run fit() again for them.
 */
#include "ui/window/WindowPlacement.h"

#include "store/SettingsStore.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QTableView>
#include <QWidget>

#include <algorithm>

namespace {

const QString GeometryKey = QStringLiteral("WindowGeometry");
const QString ColumnsKey = QStringLiteral("ListColumnWidths");

// A screen counts only if its usable area shares at least 100 pixels of width with the frame; a
// sliver at an edge does not.
bool onSomeScreen(const QRect &frame)
{
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersected(frame).width() >= 100)
            return true;
    return false;
}

} // namespace

namespace WindowPlacement {

bool restore(QWidget &window, QTableView &list)
{
    // A 0 saved for a hidden column falls outside the 20 to 4000 range below and is skipped.
    const QStringList widths = ReadSetting(ColumnsKey).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QHeaderView *header = list.horizontalHeader();
    for (int c = 0; c < widths.size() && c < header->count(); ++c) {
        bool ok = false;
        const int width = widths[c].toInt(&ok);
        // A hidden column keeps no width worth restoring.
        if (ok && width >= 20 && width <= 4000 && !header->isSectionHidden(c))
            list.setColumnWidth(c, width);
    }
    const QByteArray kept = QByteArray::fromBase64(ReadSetting(GeometryKey).toLatin1());
    if (kept.isEmpty())
        return false;
    // The size and state from before restoring are kept, so a place shown on no screen can be
    // undone.
    const QRect before = window.geometry();
    const bool wasMaximised = window.isMaximized();
    if (!window.restoreGeometry(kept))
        return false;
    if (!window.isMaximized() && !onSomeScreen(window.frameGeometry())) {
        window.setGeometry(before);
        if (wasMaximised)
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return false;
    }
    return true;
}

void save(const QWidget &window, const QTableView &list)
{
    GetOrSet(GeometryKey, QString::fromLatin1(window.saveGeometry().toBase64()));
    QStringList widths;
    const QHeaderView *header = list.horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        widths << QString::number(header->isSectionHidden(c) ? 0 : header->sectionSize(c));
    GetOrSet(ColumnsKey, widths.join(QLatin1Char(',')));
}

void placeOver(QWidget &window, const QWidget &over)
{
    const QRect anchor = over.frameGeometry();
    // Falls back to the primary screen, then to the anchor's own frame, so there is always an area
    // to clamp to.
    const QScreen *screen = over.screen() ? over.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : anchor;
    // The size it will be shown at, its layout's minimum taken into account.
    if (QLayout *layout = window.layout())
        layout->activate();
    const QSize size = window.frameGeometry().size();
    // Centred over the other window; pushed back inside the screen, its top
    // left corner (and so its title bar) in reach when it is larger.
    const int x = std::max(area.left(), std::min(anchor.center().x() - size.width() / 2,
                                                 area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(anchor.center().y() - size.height() / 2,
                                                area.bottom() + 1 - size.height()));
    window.move(x, y);
}

} // namespace WindowPlacement

GrowingColumn::GrowingColumn(QTableView &view, int column, int minimumWidth)
    : QObject(&view), m_view(view), m_viewport(view.viewport()), m_column(column),
      m_minimum(minimumWidth)
{
    m_viewport->installEventFilter(this);
    // A column the user widens or narrows takes its room from the name.
    connect(view.horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                // Answering changes made by fit() itself, or made to the growing column, would
                // loop.
                if (m_fitting || logical == m_column)
                    return;
                // The sharing column keeps what the user dragged it to; a
                // width set by the program (a restored one) does not bind it.
                if (logical == m_partner && QGuiApplication::mouseButtons() != Qt::NoButton)
                    m_partnerMinimum = size;
                fit();
            });
}

void GrowingColumn::shareWith(int column, int minimumWidth, double share)
{
    m_partner = column;
    m_partnerMinimum = minimumWidth;
    // A share of 1.5 becomes 1, and the partner then takes all the spare room.
    m_share = std::clamp(share, 0.0, 1.0);
    fit();
}

void GrowingColumn::fit()
{
    const QHeaderView *header = m_view.horizontalHeader();
    int others = 0;
    for (int c = 0; c < header->count(); ++c)
        if (c != m_column && c != m_partner && !header->isSectionHidden(c))
            others += header->sectionSize(c);
    const int room = m_view.viewport()->width() - others;
    const bool sharing = m_partner >= 0 && !header->isSectionHidden(m_partner);
    int partner = 0;
    if (sharing) {
        // For example, with viewport 900, others 300, minimums 160 and 86 and share 0.35: room is
        // 600, spare is 354, the partner gets 86 + 123 = 209, and the name gets 391.
        const int spare = std::max(0, room - m_minimum - m_partnerMinimum);
        partner = m_partnerMinimum + int(double(spare) * m_share);
    }
    // The name never goes below m_minimum, even when room is smaller.
    const int width = std::max(m_minimum, room - partner);
    m_fitting = true;
    // Only widths that differ are set, so a fit that changes nothing emits no sectionResized.
    if (sharing && partner != header->sectionSize(m_partner))
        m_view.setColumnWidth(m_partner, partner);
    if (width != header->sectionSize(m_column))
        m_view.setColumnWidth(m_column, width);
    m_fitting = false;
}

bool GrowingColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}
