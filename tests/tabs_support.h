#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

// A double click on the row's cell as the view receives it from the window
// system: press, release, double click, release.
inline void DoubleClickCell(QAbstractItemView *view, const QModelIndex &index)
{
    QWidget *viewport = view->viewport();
    const QPointF at = view->visualRect(index).center();
    const QPointF global = viewport->mapToGlobal(at);
    const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                     QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
    for (const QEvent::Type type : sequence) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}
