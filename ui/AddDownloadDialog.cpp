/*
 * Gathers what a new download needs: links, a Torrent or Metalink file, a target folder, the
 * category choice and the extra options of a DownloadOptionsPanel, which the caller reads through
 * the getters after accept() or gets back as MediaResult from the page-video button. Text pasted
 * or dropped into the empty link box reaches takePastedCommand through LinkBox, which turns a curl
 * or aria2c command into links and panel options. Each edit of the links refreshes the note below
 * the box and the category line. Changes of height go through fitToContent, fed by sizeHint and
 * roomOnScreen, and run again by showEvent and moveEvent once the window is placed.
 */
#include "ui/AddDownloadDialog.h"

#include "store/SettingsStore.h"
#include "service/media/MediaResolver.h"
#include "service/wayin/BatchLinks.h"
#include "service/wayin/Categories.h"
#include "service/wayin/PastedCommand.h"
#include "sys/Items.h"
#include "ui/CategoriesDialog.h"
#include "ui/DownloadOptionsPanel.h"
#include "ui/FileSelectionTree.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Builds a row of a read-only field and a "..." button that runs browse; browseButton, when given,
// receives the button so the caller can hide it later. The field's accessible name is read here,
// so it must be set before this call.
QWidget *fieldWithBrowse(QLineEdit *field, const std::function<void()> &browse,
                         QWidget **browseButton = nullptr)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    field->setReadOnly(true);
    layout->addWidget(field);
    auto *button = new QToolButton;
    button->setText(QStringLiteral("..."));
    // "..." says nothing to a screen reader: the button is named after its field.
    button->setAccessibleName(
        QCoreApplication::translate("AddDownloadDialog", "浏览: %1").arg(field->accessibleName()));
    button->setToolTip(button->accessibleName());
    // The field is the connection's context, so the browse call is dropped if the field is
    // destroyed first.
    QObject::connect(button, &QToolButton::clicked, field, browse);
    layout->addWidget(button);
    if (browseButton)
        *browseButton = button;
    return row;
}

// The link box reads a pasted or dropped curl or aria2c command into the
// dialog's fields instead of taking it for links.
class LinkBox : public QPlainTextEdit
{
public:
    explicit LinkBox(AddDownloadDialog *dialog) : m_dialog(dialog) {}

protected:
    // Only text into an empty box is tried as a command; takePastedCommand returns false for
    // anything that does not look like one, which is then inserted as usual, and true otherwise,
    // so even a command it cannot read is not inserted as links. Qt routes both pasting and
    // dropping through this method.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (source->hasText() && toPlainText().trimmed().isEmpty() &&
            m_dialog->takePastedCommand(source->text()))
            return;
        QPlainTextEdit::insertFromMimeData(source);
    }

private:
    AddDownloadDialog *m_dialog;
};

} // namespace

AddDownloadDialog::AddDownloadDialog(const QString &folder, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("增加下载资源"));
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->setSpacing(5);
    // Everything but the buttons scrolls: with "更多选项" open the fields are
    // taller than a laptop's screen, and "确认" must stay in reach.
    scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("addScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No stop of its own for Tab: the field that takes the focus is scrolled to.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget;
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto *linksLabel = new QLabel(tr("链接资源(http,ftp,tcp...)"));
    layout->addWidget(linksLabel);
    linkBox = new LinkBox(this);
    linkBox->setObjectName(QStringLiteral("linkBox"));
    linksLabel->setBuddy(linkBox);
    linkBox->setAccessibleName(tr("链接资源"));
    linkBox->setPlaceholderText(tr("每行一个链接；可用 [001-100] 或 [a-z] 批量生成，"
                                   "也可粘贴浏览器“复制为 cURL”得到的命令"));
    linkBox->setMinimumSize(600, 160);
    linkBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    linkBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    linkBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tab character is never part of a link; Tab moves on to the next field.
    linkBox->setTabChangesFocus(true);
    // A taller dialog gives its height to the links.
    layout->addWidget(linkBox, 1);
    linkNote = new QLabel;
    linkNote->setObjectName(QStringLiteral("linkNote"));
    linkNote->setWordWrap(true);
    linkNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linkNote->hide();
    layout->addWidget(linkNote);
    // Both run at every edit of the links, since the note below the box and the category line
    // depend on them.
    connect(linkBox, &QPlainTextEdit::textChanged, this, [this] {
        showLinkNote();
        showCategory();
    });
    chooseFirst = new QCheckBox(tr("下载前选择文件"));
    chooseFirst->setObjectName(QStringLiteral("chooseFirst"));
    chooseFirst->setToolTip(tr("磁力链接取得元数据后先暂停，选好要下载的文件再开始"));
    // The checkbox starts from the stored setting, which accept() writes back only when every
    // check has passed.
    chooseFirst->setChecked(ReadSetting(QStringLiteral("ChooseMagnetFiles")) == QLatin1String("1"));
    layout->addWidget(chooseFirst);

    auto *torrentLabel = new QLabel(tr("选择[Torrent/Metalink]文件"));
    layout->addWidget(torrentLabel);
    torrentField = new QLineEdit;
    torrentField->setObjectName(QStringLiteral("torrentField"));
    torrentLabel->setBuddy(torrentField);
    torrentField->setAccessibleName(tr("Torrent/Metalink 文件"));
    layout->addWidget(fieldWithBrowse(torrentField, [this] {
        const QString file = QFileDialog::getOpenFileName(this, tr("请指定下载种子文件"), QString(),
                                                          QStringLiteral(".torrent (*.torrent)"));
        if (!file.isEmpty())
            setTorrent(file);
    }));
    filesLabel = new QLabel(tr("种子中的文件"));
    // The torrent's name is the torrent's: shown as text, never as markup.
    filesLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(filesLabel);
    fileTree = new FileSelectionTree;
    fileTree->setMinimumSize(600, 220);
    layout->addWidget(fileTree);
    // The file list and its label stay hidden until setTorrent reads a torrent.
    filesLabel->hide();
    fileTree->hide();

    auto *folderLabel = new QLabel(tr("下载文件夹"));
    layout->addWidget(folderLabel);
    folderField = new QLineEdit(folder);
    folderField->setObjectName(QStringLiteral("folderField"));
    folderLabel->setBuddy(folderField);
    folderField->setAccessibleName(tr("下载文件夹"));
    layout->addWidget(fieldWithBrowse(
        folderField,
        [this] {
            // The chooser opens at the typed folder if it exists, otherwise in the home folder; a
            // chosen folder also refreshes the free space shown for a torrent.
            const QString start =
                QFileInfo(folderField->text()).isDir() ? folderField->text() : QDir::homePath();
            const QString dir =
                QFileDialog::getExistingDirectory(this, tr("请指定存在的文件夹"), start);
            if (!dir.isEmpty()) {
                folderField->setText(dir);
                showFreeSpace();
            }
        },
        &folderBrowse));
    // The field is read-only until setRemoteFolder, so this fires on text set by code, such as the
    // browse button, or typed for a remote service.
    connect(folderField, &QLineEdit::textChanged, this, &AddDownloadDialog::showCategory);

    // Where the category rules put the first link, and the choice to keep
    // everything in the folder above for this download.
    auto *categoryRow = new QHBoxLayout;
    sortByCategory = new QCheckBox(tr("按分类存放"));
    sortByCategory->setObjectName(QStringLiteral("sortByCategory"));
    sortByCategory->setToolTip(tr("取消勾选则本次下载直接保存到上面的文件夹"));
    sortByCategory->setChecked(Categories::Enabled());
    connect(sortByCategory, &QCheckBox::toggled, this, &AddDownloadDialog::showCategory);
    categoryRow->addWidget(sortByCategory);
    categoryNote = new QLabel;
    categoryNote->setObjectName(QStringLiteral("categoryNote"));
    categoryNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    categoryRow->addWidget(categoryNote, 1);
    auto *rulesButton = new QPushButton(tr("分类规则..."));
    rulesButton->setObjectName(QStringLiteral("categoryRules"));
    connect(rulesButton, &QPushButton::clicked, this, &AddDownloadDialog::editCategories);
    categoryRow->addWidget(rulesButton);
    layout->addLayout(categoryRow);

    moreToggle = new QToolButton;
    moreToggle->setObjectName(QStringLiteral("moreOptions"));
    moreToggle->setText(tr("更多选项"));
    moreToggle->setCheckable(true);
    moreToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    moreToggle->setArrowType(Qt::RightArrow);
    moreToggle->setAutoRaise(true);
    layout->addWidget(moreToggle);
    more = new DownloadOptionsPanel;
    more->hide();
    layout->addWidget(more);
    // Opening the panel lets fitToContent grow the dialog and scrolls so the toggle stays in view
    // with the opened fields below it.
    connect(moreToggle, &QToolButton::toggled, this, [this](bool open) {
        moreToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        more->setVisible(open);
        fitToContent();
        if (open)
            scroll->ensureWidgetVisible(moreToggle, 0, 0);
    });
    connect(more, &DownloadOptionsPanel::grown, this, &AddDownloadDialog::fitToContent);
    // Called once here so the category line has text before the first edit.
    showCategory();

    scroll->setWidget(m_content);
    outer->addWidget(scroll, 1);
    // The button row becomes the second item of the outer layout, after the scroll area; sizeHint
    // reads it as item 1.
    QHBoxLayout *buttons = AcceptCancelRow(this, tr("确认"), 22);
    // A page, not a file: its video is chosen in the media dialog.
    mediaButton = new QPushButton(tr("下载网页中的视频…"));
    mediaButton->setFixedHeight(22);
    mediaButton->setAccessibleName(tr("下载网页中的视频"));
    mediaButton->setToolTip(tr("用 yt-dlp 找出链接所指网页中的视频和音频，选择后下载"));
    // done() ends the dialog with MediaResult without passing through accept(), so none of its
    // checks run for a page link.
    connect(mediaButton, &QPushButton::clicked, this, [this] { done(MediaResult); });
    buttons->insertWidget(0, mediaButton);
    outer->addLayout(buttons);
    // The button is enabled only when the box holds exactly one link that media::IsPageLink takes
    // as a page; it is checked once here for the empty box and again at each edit.
    const auto offerMedia = [this] { mediaButton->setEnabled(media::IsPageLink(mediaPage())); };
    connect(linkBox, &QPlainTextEdit::textChanged, this, offerMedia);
    offerMedia();
    fitToContent();
}

QString AddDownloadDialog::mediaPage() const
{
    // SkipEmptyParts drops only empty lines, so a line of spaces still counts: one link plus a
    // line of spaces gives an empty result.
    const QStringList lines = links().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.size() == 1 ? lines.first().trimmed() : QString();
}

QRect AddDownloadDialog::roomOnScreen() const
{
    // The room is taken on the screen of the parent's window, so the dialog fits where it opens
    // over its parent; without any screen a 1024 x 768 area is assumed.
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    const QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    // Before it is shown the frame is not known: a title bar's worth of room.
    QMargins frame(4, 32, 4, 4);
    // Once shown and framed, the real frame is the difference between frameGeometry and geometry
    // on each side; the room returned is for the client area, matching geometry().
    if (isVisible() && frameGeometry() != geometry())
        frame = QMargins(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    return screen->availableGeometry().marginsRemoved(frame);
}

QSize AddDownloadDialog::sizeHint() const
{
    // The whole of the fields, as long as the screen has room for them.
    if (!scroll || layout()->count() < 2)
        return QDialog::sizeHint();
    const QMargins margins = layout()->contentsMargins();
    const int buttons = layout()->itemAt(1)->sizeHint().height();
    const QRect room = roomOnScreen();
    // The width is the fields' own plus the outer margins and a vertical scroll bar's width, so
    // the bar never covers the fields, capped at the screen's room.
    const int width =
        std::min(room.width(), m_content->sizeHint().width() + margins.left() + margins.right() +
                                   scroll->verticalScrollBar()->sizeHint().width());
    // Wrapped notes are as tall as the width they get makes them.
    const int inner =
        (isVisible() ? std::max(this->width(), width) : width) - margins.left() - margins.right();
    QLayout *fields = m_content->layout();
    // For a layout whose wrapped labels depend on width, the height is measured at that width;
    // otherwise the content's plain size hint is taken.
    const int fieldsHeight = fields->hasHeightForWidth() ? fields->totalHeightForWidth(inner)
                                                         : m_content->sizeHint().height();
    const int height =
        fieldsHeight + margins.top() + margins.bottom() + layout()->spacing() + buttons;
    // Example: fields of 700, margins of 5 and 5, spacing 5 and buttons of 22 give 737, cut to the
    // screen's height when that is smaller, and the scroll area scrolls the rest.
    return QSize(width, std::min(height, room.height()));
}

void AddDownloadDialog::fitToContent()
{
    // The inner layout is activated first so fields just shown or hidden count in sizeHint.
    if (QLayout *inner = m_content->layout())
        inner->activate();
    const QRect room = roomOnScreen();
    const QSize wanted = sizeHint();
    setMinimumSize(std::min(320, room.width()), std::min(240, room.height()));
    // Grown to show what opened, never shrunk below what the user made it.
    const QSize size =
        isVisible() ? QSize(std::max(width(), wanted.width()), std::max(height(), wanted.height()))
                          .boundedTo(room.size())
                    : wanted.boundedTo(room.size());
    resize(size);
    // Growing can push the dialog past an edge, so it is moved back afterwards.
    keepInsideScreen();
}

void AddDownloadDialog::keepInsideScreen()
{
    if (!isVisible())
        return;
    const QRect room = roomOnScreen();
    QRect place = geometry();
    // Bottom and right are fixed before top and left, so a dialog taller or wider than the room
    // keeps its top left corner on the screen. With a room whose bottom row is y 1000, a dialog at
    // y 700 and 400 high moves up to y 601.
    if (place.bottom() > room.bottom())
        place.moveBottom(room.bottom());
    if (place.right() > room.right())
        place.moveRight(room.right());
    if (place.top() < room.top())
        place.moveTop(room.top());
    if (place.left() < room.left())
        place.moveLeft(room.left());
    if (place.topLeft() != geometry().topLeft())
        move(pos() + place.topLeft() - geometry().topLeft());
}

void AddDownloadDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt places a dialog over its parent; where the parent stands at an edge
    // it is brought back on the screen, and again once the window manager's
    // frame is known.
    m_framed = false;
    // A zero timer runs the fit after the show has been handled, when the dialog is visible and
    // its geometry is real.
    QTimer::singleShot(0, this, &AddDownloadDialog::fitToContent);
    // Some window managers frame it without moving it: looked at again
    // once they are done.
    QTimer::singleShot(400, this, &AddDownloadDialog::fitToContent);
}

void AddDownloadDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // The first move that shows a frame triggers one more fit; the flag stops the moves that the
    // fit itself makes from starting it again.
    if (!m_framed && isVisible() && frameGeometry() != geometry()) {
        m_framed = true;
        QTimer::singleShot(0, this, &AddDownloadDialog::fitToContent);
    }
}

void AddDownloadDialog::setTorrent(const QString &path)
{
    torrentField->setText(path);
    showCategory();
    // Metalink files and an empty path are not read as torrents; quotes are stripped before
    // reading, as a pasted path may carry them.
    const TorrentContent content = IsMetalinkFile(path) || path.trimmed().isEmpty()
                                       ? TorrentContent()
                                       : ReadTorrentFile(QString(path).remove(QLatin1Char('"')));
    // m_torrentShown tells showFreeSpace, selectFile and accept whether the file tree holds a
    // torrent's files.
    m_torrentShown = content.ok;
    // A torrent the reader refused says why where its files would be.
    filesLabel->setVisible(content.ok || !content.error.isEmpty());
    fileTree->setVisible(content.ok);
    if (!content.ok) {
        filesLabel->setText(tr("无法使用这个种子：%1").arg(content.error));
        return;
    }
    filesLabel->setText(tr("种子中的文件：%1").arg(content.name));
    fileTree->setFiles(content.files, false);
    showFreeSpace();
    fitToContent();
}

void AddDownloadDialog::showFreeSpace()
{
    if (!m_torrentShown)
        return;
    // For a remote service the local disk says nothing about free space, so it is shown as
    // unknown.
    if (!m_localDisk) {
        fileTree->setFreeSpace(std::nullopt);
        return;
    }
    // The folder may not exist yet: the engine makes it on the disk of the
    // nearest folder above it that does.
    QDir dir(folderField->text().trimmed());
    // The loop climbs until a folder exists, the root is reached, the path is empty or cdUp fails:
    // for /data/new/sub where only /data exists, /data is measured.
    while (!dir.exists() && !dir.isRoot() && !dir.path().isEmpty() && dir.cdUp()) {
    }
    const QStorageInfo storage(dir.path());
    // An empty field gives no figure, since an empty QDir path stands for the current folder.
    fileTree->setFreeSpace(storage.isValid() && !folderField->text().trimmed().isEmpty()
                               ? std::optional<qint64>(storage.bytesAvailable())
                               : std::nullopt);
}

QString AddDownloadDialog::selectFile() const
{
    if (!m_torrentShown)
        return QString();
    const std::vector<DownloadFile> files = fileTree->files();
    // When every file is selected, or no torrent is shown, an empty string is returned instead of
    // a select-file option.
    const bool all =
        std::all_of(files.begin(), files.end(), [](const DownloadFile &f) { return f.selected; });
    return all ? QString() : SelectFileOption(files);
}

bool AddDownloadDialog::chooseMagnetFiles() const
{
    return chooseFirst->isChecked();
}

void AddDownloadDialog::accept()
{
    // Checks run in this order and each one that fails returns with the dialog still open: file
    // selection, a command in the box, the torrent path, anything to add, lines that are not
    // links, range expansion, then the options.
    if (m_torrentShown && !fileTree->requireSelection())
        return;
    // Checked here so that the user can put it right without starting over;
    // the service checks again whatever way the values come.
    // A command typed, set or pasted beside other text is read as on paste.
    if (PastedCommand::LooksLikeCommand(links()) && takePastedCommand(links())) {
        showLinkNote();
        linkBox->setFocus();
        return;
    }
    // Nothing to add is said before anything is asked of the engine.
    QString torrentPath = torrent();
    // Quotes are stripped as in setTorrent, so a quoted path is tested as the file it names.
    torrentPath.remove(QLatin1Char('"'));
    if (!torrentPath.trimmed().isEmpty() && !QFileInfo(torrentPath).isFile()) {
        ShowMessage(tr("找不到所选的种子或 Metalink 文件：%1").arg(torrentPath), MsgWarning);
        return;
    }
    if (links().trimmed().isEmpty() && torrentPath.trimmed().isEmpty()) {
        ShowMessage(tr("没有要下载的内容：请在上面填入链接，或选择种子或 Metalink 文件。"),
                    MsgWarning);
        linkBox->setFocus();
        return;
    }
    if (const QString notLinks = linesNotLinks(); !notLinks.isEmpty()) {
        ShowMessage(notLinks, MsgWarning);
        linkBox->setFocus();
        return;
    }
    const BatchLinks batch = BatchLinks::Expand(links());
    if (!batch.ok) {
        ShowMessage(batch.error, MsgWarning);
        linkBox->setFocus();
        return;
    }
    const bool withTorrent = !torrent().isEmpty();
    const bool peerToPeer =
        withTorrent || std::any_of(batch.links.begin(), batch.links.end(), IsMagnetLink);
    // The options are checked against the number of downloads, each expanded link plus one for a
    // torrent, and against whether any is peer-to-peer: 99 links and a torrent give 100.
    const DownloadOptions::Checked checked =
        options().check(int(batch.links.size()) + (withTorrent ? 1 : 0), peerToPeer);
    if (!checked.ok) {
        // The panel is opened before its field is focused, so the field that failed is visible.
        moreToggle->setChecked(true);
        ShowMessage(checked.error, MsgWarning);
        more->focusField(checked.field);
        return;
    }
    GetOrSet(QStringLiteral("ChooseMagnetFiles"),
             chooseFirst->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    QDialog::accept();
}

void AddDownloadDialog::setRemoteFolder()
{
    // With m_localDisk false, showFreeSpace reports unknown space; the folder becomes free text
    // for the remote machine, and the browse button, which picks local folders, is hidden.
    m_localDisk = false;
    folderField->setReadOnly(false);
    folderField->setPlaceholderText(tr("远程服务所在机器上的文件夹"));
    folderField->setToolTip(tr("远程服务所在机器上的文件夹"));
    folderBrowse->hide();
}

QString AddDownloadDialog::links() const
{
    return linkBox->toPlainText();
}

QString AddDownloadDialog::torrent() const
{
    return torrentField->text();
}

QString AddDownloadDialog::folder() const
{
    return folderField->text();
}

DownloadOptions AddDownloadDialog::options() const
{
    return more->options();
}

std::optional<bool> AddDownloadDialog::sortIntoCategories() const
{
    return sortByCategory->isChecked();
}

bool AddDownloadDialog::takePastedCommand(const QString &text)
{
    if (!PastedCommand::LooksLikeCommand(text))
        return false;
    const PastedCommand command = PastedCommand::Parse(text);
    // m_pastedText first takes the box's current text, so a note about a refused command stays
    // only while the box is unchanged.
    m_pastedText = links();
    m_pastedLink.clear();
    if (!command.error.isEmpty()) {
        m_pasteNote = command.error;
        showLinkNote();
        return true;
    }
    DownloadOptions options = command.options;
    QStringList links = command.links;
    // When the command's links are mirrors of one file, the first becomes the link and the others
    // go into the options as mirrors: three links give one link and two mirrors.
    if (command.linksAreMirrors) {
        options.mirrors = links.mid(1);
        links = links.mid(0, 1);
    }
    more->fill(options);
    moreToggle->setChecked(true);
    m_pasteNote = tr("已从粘贴的命令中读出链接和选项，请在“更多选项”中核对。");
    if (const QString refused = command.refusedMessage(); !refused.isEmpty())
        m_pasteNote += QLatin1Char('\n') + refused;
    // m_pastedLink and m_pastedText are set before setPlainText, because the box's textChanged
    // runs showLinkNote, which would otherwise drop the new note at once.
    m_pastedLink = links.value(0);
    m_pastedText = links.join(QLatin1Char('\n'));
    linkBox->setPlainText(m_pastedText);
    showLinkNote();
    return true;
}

QString AddDownloadDialog::linesNotLinks() const
{
    // Up to five named; the user sees the others once these are put right.
    constexpr int Shown = 5;
    int count = 0;
    QStringList named;
    for (const BatchLinks::BadLine &line : BatchLinks::LinesNotLinks(links(), Shown, &count))
        named << line.why;
    if (count > Shown)
        named << tr("另有 %n 行也不能添加。", nullptr, count - Shown);
    return named.join(QLatin1Char('\n'));
}

void AddDownloadDialog::showLinkNote()
{
    QStringList notes;
    const QString text = links();
    // A paste's note speaks of the links it put into the box: it goes with them.
    if (!m_pasteNote.isEmpty() && (m_pastedLink.isEmpty() || !text.contains(m_pastedLink)) &&
        text != m_pastedText) {
        m_pasteNote.clear();
        m_pastedLink.clear();
    }
    if (!m_pasteNote.isEmpty())
        notes << m_pasteNote;
    // A command alone in the box is read at "确认", as a paste is.
    if (!PastedCommand::LooksLikeCommand(text))
        if (const QString notLinks = linesNotLinks(); !notLinks.isEmpty())
            notes << notLinks;
    if (BatchLinks::HasRanges(text)) {
        // Counted at every edit: measured, not expanded.
        const BatchLinks batch = BatchLinks::Measure(text);
        if (!batch.ok)
            notes << batch.error;
        else
            notes << tr("批量链接：共 %1 个链接\n第一个：%2\n最后一个：%3")
                         .arg(batch.count)
                         .arg(batch.first, batch.last);
    }
    linkNote->setText(notes.join(QLatin1Char('\n')));
    // The note's visibility changes, and the dialog refits, only when notes go from none to some
    // or back; new text inside a shown note does not refit.
    if (linkNote->isHidden() == !notes.isEmpty()) {
        linkNote->setVisible(!notes.isEmpty());
        fitToContent();
    }
}

void AddDownloadDialog::showCategory()
{
    const QString folder = folderField->text();
    // Without category sorting, or without a folder, the line just names the folder.
    if (!sortByCategory->isChecked() || folder.trimmed().isEmpty()) {
        categoryNote->setText(tr("保存到：%1").arg(folder));
        return;
    }
    // Only the first line decides: a link's category also uses the file name typed in the options
    // panel, and the torrent is used only when no link is given.
    const QString first = links().section(QLatin1Char('\n'), 0, 0).trimmed();
    // The rules are loaded at each call, so rules changed in CategoriesDialog are used at the next
    // refresh.
    const Categories::Rules rules = Categories::Load();
    Categories::Subject subject;
    if (!first.isEmpty())
        subject = Categories::OfLink(first, more ? more->out->text().trimmed() : QString());
    else if (!torrent().isEmpty())
        subject = Categories::OfTorrent(torrent());
    else {
        categoryNote->setText(tr("按链接的文件类型存放到“%1”下的分类文件夹").arg(folder));
        return;
    }
    const Categories::Decision decision = Categories::Decide(rules, subject, folder);
    categoryNote->setText(
        decision.category.isEmpty()
            ? tr("此链接将保存到 %1").arg(decision.folder)
            : tr("此链接将保存到 %1（%2）").arg(decision.folder, decision.category));
}

void AddDownloadDialog::editCategories()
{
    CategoriesDialog dialog(folderField->text(), this);
    // On accept the checkbox follows whether the rules are now enabled; its toggled signal
    // refreshes the line, and the call below covers a cancel or an unchanged state.
    if (dialog.exec() == QDialog::Accepted)
        sortByCategory->setChecked(Categories::Enabled());
    showCategory();
}
