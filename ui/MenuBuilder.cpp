/*
 * Fills a Qt menu from a list of records, read by their Caption, Name, ImageIndex and Enabled
 * members, and pops it up at a screen point; a clicked item hands its Name to the callback.
 */
#include "ui/MenuBuilder.h"

#include "sys/Json.h"
#include "ui/Icons.h"

#include <QAction>
#include <QMenu>

void BuildMenu(QMenu &menu, const JsonNode &entries, const std::function<void(const QString &)> &command)
{
    menu.clear();
    for (int i = 0; i < entries.count(); ++i) {
        const JsonNode &entry = entries.at(i);
        const QString caption = entry.valueText(QStringLiteral("Caption"));
        const QString name = entry.valueText(QStringLiteral("Name"));
        if (caption == QLatin1String("-")) {
            menu.addSeparator()->setObjectName(name);
            continue;
        }
        QAction *action = menu.addAction(caption);
        action->setObjectName(name);
        const JsonNode *image = entry.find(QStringLiteral("ImageIndex"));
        action->setIcon(IcoSam(image ? int(image->toInt64(-1)) : -1));
        const JsonNode *enabled = entry.find(QStringLiteral("Enabled"));
        // An entry with no Enabled member comes out disabled.
        action->setEnabled(enabled && enabled->toBool());
        // The lambda holds its own copies of command and name, so entries may go away after the
        // menu is built.
        QObject::connect(action, &QAction::triggered, &menu, [command, name] { command(name); });
    }
}

void PopupMenuAt(QMenu &menu, const QPoint &globalPosition)
{
    menu.popup(globalPosition);
}
