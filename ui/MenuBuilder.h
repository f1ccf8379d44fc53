#pragma once

#include <QString>
#include <functional>

class JsonNode;
class QMenu;
class QPoint;

// Turns menu-entry records into the items of menu (emptied first); a click
// calls command with the entry's name. The menu opens at position.
void BuildMenu(QMenu &menu, const JsonNode &entries, const std::function<void(const QString &)> &command);
void PopupMenuAt(QMenu &menu, const QPoint &globalPosition);
