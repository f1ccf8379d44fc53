#include "ui/KeyboardMenus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

bool KeyboardMenus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // The key reaches the application filter once for each object it is
    // delivered to; the menu opens for the focused control alone.
    if (!focus || watched != focus || focus->contextMenuPolicy() == Qt::NoContextMenu ||
        focus->contextMenuPolicy() == Qt::PreventContextMenu)
        return false;

    // A list opens its menu on its current row, as a right click on it does;
    // any other control on its middle.
    QWidget *target = focus;
    QPoint position = focus->rect().center();
    if (auto *view = qobject_cast<QAbstractItemView *>(focus)) {
        target = view->viewport();
        position = QPoint(view->viewport()->width() / 2, 0);
        const QModelIndex current = view->currentIndex();
        if (current.isValid()) {
            view->scrollTo(current);
            // The current cell may lie in a hidden column: any shown cell of its row.
            for (int column = 0; column < view->model()->columnCount(current.parent()); ++column) {
                const QRect cell = view->visualRect(current.siblingAtColumn(column));
                if (!cell.isEmpty()) {
                    position = cell.center();
                    break;
                }
            }
        }
    }
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, position, target->mapToGlobal(position),
                           key->modifiers());
    QCoreApplication::sendEvent(target, &menu);
    return true;
}
