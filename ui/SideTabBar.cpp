/*
 * Paints the tab bar of SideTabWidget. Every tab has the width given to the constructor and a
 * height of 40. Each tab is drawn as the style's tab shape, with the icon at its left and the
 * caption to the right of the icon; the current tab's caption uses a different palette colour.
 */
#include "ui/SideTabBar.h"

#include <QStyleOptionTab>
#include <QStylePainter>

SideTabBar::SideTabBar(int width, QWidget *parent) : QTabBar(parent), m_width(width)
{
    setIconSize(QSize(32, 32));
    setExpanding(false);
    setDrawBase(false);
}

QSize SideTabBar::tabSizeHint(int) const
{
    // The same size for every index, so captions are never measured.
    return QSize(m_width, 40);
}

void SideTabBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        const QRect r = tabRect(i).adjusted(6, 4, -4, -4);
        // The icon is square, at most 32 pixels. With a tab 40 high the inset leaves 40 − 4 − 4 =
        // 32, so the icon is 32×32.
        const QSize icon(std::min(32, r.height()), std::min(32, r.height()));
        const QRect iconRect(r.left(), r.top() + (r.height() - icon.height()) / 2, icon.width(), icon.height());
        // A disabled tab's icon is drawn in QIcon's disabled mode.
        tabIcon(i).paint(&painter, iconRect, Qt::AlignCenter,
                         isTabEnabled(i) ? QIcon::Normal : QIcon::Disabled);
        // The caption starts 4 pixels right of the icon.
        QRect textRect = r.adjusted(icon.width() + 4, 0, 0, 0);
        // The selected tab stands out by its background, border and colour;
        // a bold face would load a second CJK font (4 MB) just for it.
        painter.setPen(i == currentIndex() ? palette().color(QPalette::LinkVisited)
                                           : palette().color(QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, tabText(i));
    }
}
