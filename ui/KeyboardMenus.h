#pragma once

#include <QObject>

// Shift+F10 opens the right-click menu of the control that has the focus, as
// the Menu key does: a keyboard without a Menu key reaches every menu (the
// list's, the status button's language and skin, the favourites', the
// options'). Installed once on the application.
class KeyboardMenus : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
