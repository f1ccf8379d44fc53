// Names, links, folders and the engine's words come from servers, torrents
// and the engine: every widget that shows them shows the text itself, never
// markup read from it.
#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/StandInEngine.h"
#include "support/Torrent.h"
#include "store/RecordStore.h"
#include "ui/AddDownloadDialog.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/FileSelectionTree.h"
#include "ui/HistoryWindow.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTextDocument>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Hostile holds a bold tag, an ampersand and an img tag, so text rendered as markup loses its tags
// and no longer equals the raw string.
const QString Hostile = QStringLiteral("<b>x</b>&<img src=y>");
// The same for a file's own name, which holds no "/".
const QString HostileFile = QStringLiteral("<b>x<b>&<img src=y>");

// What a reader sees of text shown with format: markup is rendered.
QString seen(const QString &text, Qt::TextFormat format)
{
    // Follows Qt's own rule: RichText always renders, and AutoText renders only when
    // Qt::mightBeRichText guesses markup, which the leading tag in Hostile invites.
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    // Rendering through a QTextDocument and reading back plain text gives what a reader sees, with
    // tags removed and entities like &lt; turned back into <.
    document.setHtml(text);
    return document.toPlainText();
}

QString seenOn(const QLabel *label)
{
    return seen(label->text(), label->textFormat());
}

// Tooltips guess, as a label without a format does.
QString seenInTip(const QString &tip)
{
    return seen(tip, Qt::AutoText);
}

// Finds the form label whose text is caption plus a full-width colon, then returns what the label
// in the field column of the same QFormLayout row shows; the caption label's parent must be laid
// out by a QFormLayout.
QString seenAt(const QWidget *window, const QString &caption)
{
    const auto labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->text() != caption + QStringLiteral("："))
            continue;
        const auto *form = qobject_cast<QFormLayout *>(label->parentWidget()->layout());
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(const_cast<QLabel *>(label), &row, &role);
        const auto *value =
            qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::FieldRole)->widget());
        // A field that is not a QLabel gives an empty string, and a caption not found gives a "(no
        // line …)" text, so either case shows up in the EXPECT_EQ failure.
        return value ? seenOn(value) : QString();
    }
    return QStringLiteral("(no line %1)").arg(caption);
}

// Whether text holds the hostile name, as it is or escaped.
bool HoldsHostile(const QString &text)
{
    // The escaped form counts too, so a widget that escapes before showing is still checked for
    // what it renders.
    return text.contains(QStringLiteral("<b>x")) || text.contains(QStringLiteral("&lt;b&gt;x"));
}

// Walks every label and tooltip of window, and every tooltip of its item
// views: wherever the hostile name is, it is seen as the text it is. How
// many places held it.
int ExpectShownAsIs(QWidget *window, const char *where)
{
    int places = 0;
    const auto check = [&](const QString &raw, const QString &seen, const QString &what) {
        if (!HoldsHostile(raw))
            return;
        ++places;
        // seen must hold "<b>x" and "&<img src=y>" literally: "&lt;b&gt;x" shown as rich text
        // reads "<b>x" and passes, while raw tags shown as rich text vanish and fail.
        EXPECT_TRUE(seen.contains(QStringLiteral("<b>x")) && seen.contains(QStringLiteral("&<img src=y>")))
            << where << ", " << what.toStdString() << ": seen as " << seen.toStdString();
    };
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren returns only descendants, so the window itself is added to have its own tooltip
    // checked.
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        const QString name = widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
        check(widget->toolTip(), seenInTip(widget->toolTip()), name + QStringLiteral(" tooltip"));
        if (const auto *label = qobject_cast<QLabel *>(widget))
            check(label->text(), seenOn(label), name);
        const auto *view = qobject_cast<QAbstractItemView *>(widget);
        // A header shows its table's model: walked with the table.
        if (!view || !view->model() || qobject_cast<QHeaderView *>(widget))
            continue;
        const QAbstractItemModel *model = view->model();
        // Recurses through column 0 only, where tree models hang child rows, reading every cell's
        // tooltip on the way; std::function lets the lambda call itself.
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row)
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    const QString tip = model->data(index, Qt::ToolTipRole).toString();
                    check(tip, seenInTip(tip),
                          name + QStringLiteral(" cell %1,%2 tooltip").arg(row).arg(column));
                    if (column == 0)
                        walk(index);
                }
        };
        walk(QModelIndex());
    }
    // The count lets a caller require a minimum, so a window that no longer shows the name cannot
    // pass with nothing checked.
    return places;
}

// A torrent download whose name, file, folder, link and error all read Hostile.
QByteArray statusReply()
{
    // Builds the JSON-RPC reply body the HttpServer is set to answer with; every field a window
    // shows holds Hostile.
    JsonNode status;
    status.setObject();
    status.addString(QStringLiteral("gid"), QStringLiteral("00000000000000b2"));
    status.addString(QStringLiteral("status"), QStringLiteral("error"));
    status.addString(QStringLiteral("dir"), QStringLiteral("/tmp/") + Hostile);
    status.addString(QStringLiteral("totalLength"), QStringLiteral("10"));
    status.addString(QStringLiteral("completedLength"), QStringLiteral("0"));
    status.addString(QStringLiteral("errorCode"), QStringLiteral("1"));
    status.addString(QStringLiteral("errorMessage"), Hostile);
    JsonNode &bt = status.add(QStringLiteral("bittorrent"));
    bt.setObject();
    bt.addString(QStringLiteral("mode"), QStringLiteral("multi"));
    bt.add(QStringLiteral("info")).addString(QStringLiteral("name"), Hostile);
    JsonNode &file = status.add(QStringLiteral("files")).append();
    file.setObject();
    file.addString(QStringLiteral("index"), QStringLiteral("1"));
    // With dir /tmp/<Hostile>, the path reads /tmp/<Hostile>/<Hostile>/<HostileFile>: the
    // torrent's folder, then the file.
    file.addString(QStringLiteral("path"),
                   QStringLiteral("/tmp/%1/%1/%2").arg(Hostile, HostileFile));
    file.addString(QStringLiteral("length"), QStringLiteral("10"));
    file.addString(QStringLiteral("completedLength"), QStringLiteral("0"));
    file.addString(QStringLiteral("selected"), QStringLiteral("true"));
    JsonNode &uri = file.add(QStringLiteral("uris")).append();
    uri.setObject();
    uri.addString(QStringLiteral("uri"), QStringLiteral("http://127.0.0.1/") + Hostile);
    uri.addString(QStringLiteral("status"), QStringLiteral("used"));
    // The result wraps the status object in the nested shape [[status],[{}]].
    return "{\"id\":\"1\",\"jsonrpc\":\"2.0\",\"result\":[[" +
           status.toUtf8(JsonNode::Layout::Compact) + "],[{}]]}";
}

} // namespace

TEST(PlainText, NamesLinksFoldersAndErrorsAreShownAsTheTextTheyAre)
{
    Sandbox sandbox;
    HttpServer engine;
    // The engine is started with the HttpServer's port and listening descriptor, so the service's
    // requests are answered by statusReply().
    StandInEngine standIn(sandbox.enginePath(),
                          {QStringLiteral("--rpc-listen-port=%1").arg(engine.port())},
                          engine.listeningDescriptor());
    engine.setCannedReply({200, statusReply()});
    tRunExec controller;
    DownloadService service(controller);
    DownloadDetailsWindow details(service, QStringLiteral("00000000000000b2"), nullptr);
    details.refresh();
    // The tree is searched only after refresh, and the assert below confirms that the refresh
    // filled it.
    const QList<QTreeWidgetItem *> detailsItems =
        details.findChild<FileSelectionTree *>()->tree->findItems(
            QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    ASSERT_FALSE(detailsItems.isEmpty());
    // The last recursive match is taken as the file, after the folder that holds it.
    QTreeWidgetItem *detailsFile = detailsItems.last();

    // The add dialog, with a torrent named Hostile holding a file of that name.
    const QString torrent = WriteFile(
        sandbox.root() + QStringLiteral("/t.torrent"),
        MakeMultiFileTorrent(Hostile, {{HostileFile + QLatin1Char('/') + HostileFile, "abc"}},
                             QStringLiteral("http://127.0.0.1:1/")));
    AddDownloadDialog dialog(sandbox.root());
    dialog.setTorrent(torrent);
    const QList<QTreeWidgetItem *> dialogItems = dialog.fileTree->tree->findItems(
        QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    // One folder named HostileFile and the file inside it: [0] is the folder and [1] the file, as
    // the rows below expect.
    ASSERT_EQ(dialogItems.size(), 2);

    QString errorTip;
    // The last label with a tooltip wins; the engine's error message is expected there.
    for (const QLabel *label : details.findChildren<QLabel *>())
        if (!label->toolTip().isEmpty())
            errorTip = label->toolTip();

    const struct
    {
        const char *where;
        QString seen, expected;
    } rows[] = {
        {"details: 名称", seenAt(&details, QStringLiteral("名称")), Hostile},
        {"details: 文件夹", seenAt(&details, QStringLiteral("文件夹")),
         QStringLiteral("/tmp/") + Hostile},
        {"details: 链接", seenAt(&details, QStringLiteral("链接")),
         QStringLiteral("http://127.0.0.1/") + Hostile},
        {"details: the engine's error message", seenInTip(errorTip), Hostile},
        {"details: a file's tooltip", seenInTip(detailsFile->toolTip(0)), HostileFile},
        {"add dialog: 种子中的文件", seenOn(dialog.filesLabel),
         QStringLiteral("种子中的文件：") + Hostile},
        {"add dialog: a folder's tooltip", seenInTip(dialogItems[0]->toolTip(0)), HostileFile},
        {"add dialog: a file's tooltip", seenInTip(dialogItems[1]->toolTip(0)),
         HostileFile + QLatin1Char('/') + HostileFile},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.seen, row.expected) << row.where;

    // Every window that shows such text, walked whole.
    const QString storePath = sandbox.root() + QStringLiteral("/Records.sqlite");
    RecordStore store(storePath);
    DownloadRecord record;
    record.engine = QStringLiteral("local");
    record.gid = QStringLiteral("00000000000000b2");
    record.name = Hostile;
    record.links = {QStringLiteral("http://127.0.0.1/") + Hostile};
    record.folder = QStringLiteral("/tmp/") + Hostile;
    record.state = QStringLiteral("error");
    record.errorMessage = Hostile;
    // The stored record is what HistoryWindow reads once the service uses this store.
    store.record(record);
    service.useRecords(&store);
    HistoryWindow history(service);
    ListRows listRows;
    // The list model is fed a row directly, so no engine reply is needed for the download list.
    ListRow &listRow = listRows.child(record.gid);
    listRow.title = Hostile;
    listRow.reason = Hostile;
    listRow.status = SharedText(QStringLiteral("error"));
    listRow.dir = SharedText(record.folder);
    DownloadListModel listModel(listRows);
    listModel.setItemCount(1);
    QTableView list;
    list.setModel(&listModel);
    const struct
    {
        const char *where;
        QWidget *window;
        int atLeast; // places the window shows the name in
    } windows[] = {
        {"details", &details, 3},
        {"add dialog", &dialog, 2},
        {"history", &history, 4},
        {"download list", &list, 1},
    };
    for (const auto &w : windows)
        EXPECT_GE(ExpectShownAsIs(w.window, w.where), w.atLeast) << w.where;
    // store is destroyed before service, so the service must stop using it first.
    service.useRecords(nullptr);
}
