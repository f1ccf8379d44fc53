#include "ui/LinkPanel.h"

#include "platform/Shell.h"
#include "ui/Theme.h"
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QUrl>
#include <QVBoxLayout>

namespace {

struct PanelLink
{
    const char *identifier;
    const char *text;
    const char *address;
    // A site in Chinese alone: of no use to a reader of the English window.
    bool chineseOnly = false;
};

// Every link of the panel, in the order shown: the program's own help, then
// the resource sites, then the players. Change an address here and only here.
// The help has no web address: it is the README that comes with the program.
const PanelLink Links[] = {
    {"home", QT_TRANSLATE_NOOP("LinkPanel", "Velmo2主页"), ""},
    {"uump4", QT_TRANSLATE_NOOP("LinkPanel", "悠悠MP4"), "https://www.uump4.net/", true},
    {"btdx8", QT_TRANSLATE_NOOP("LinkPanel", "比特大雄"), "https://www.btdx8.com/", true},
    {"btsowso", "BTSHOW", "https://btsow.com/", true},
    {"ciligou", QT_TRANSLATE_NOOP("LinkPanel", "磁力狗"), "https://www.ciligou.com/", true},
    {"mpv", "Mpv", "https://mpv.io/"},
    {"kmv", "Kmplayer", "https://www.kmplayer.com/"},
    {"pot", "Potplayer", "https://potplayer.tv/"},
};
const int FirstPlayer = 5;

QString linkHtml(const PanelLink &link, const QString &hovered)
{
    const QString id = QString::fromLatin1(link.identifier);
    // Rich text links do not react to the mouse by themselves; the one under
    // it is drawn underlined and darker.
    const QString style =
        id == hovered ? QStringLiteral("color:%1; text-decoration:underline;")
                            .arg(QGuiApplication::palette().color(QPalette::LinkVisited).name())
                      : QStringLiteral("color:%1; text-decoration:none;")
                            .arg(QGuiApplication::palette().color(QPalette::Link).name());
    return QStringLiteral("&nbsp;&nbsp;<a href=\"%1\" style=\"%2\">%3</a><br>")
        .arg(id, style, QCoreApplication::translate("LinkPanel", link.text).toHtmlEscaped());
}

QString panelHtml(const QString &hovered)
{
    QString html = QCoreApplication::translate("LinkPanel", "<br><br>工具简介:<br>");
    for (const char *line :
         {QT_TRANSLATE_NOOP("LinkPanel", "BT文件"), QT_TRANSLATE_NOOP("LinkPanel", "磁链"),
          QT_TRANSLATE_NOOP("LinkPanel", "普通链接"), QT_TRANSLATE_NOOP("LinkPanel", "先启动服务"),
          QT_TRANSLATE_NOOP("LinkPanel", "再操作下载.")})
        html += QStringLiteral("&nbsp;&nbsp;") + QCoreApplication::translate("LinkPanel", line) +
                QStringLiteral("<br>");
    // The English window leaves the Chinese sites out: the help is what stays.
    const bool english = InstalledLanguage() == UiLanguage::English;
    html += english ? QCoreApplication::translate("LinkPanel", "<br>帮助:<br>")
                    : QCoreApplication::translate("LinkPanel", "<br>资源网站:<br>");
    for (int i = 0; i < FirstPlayer; ++i)
        if (!english || !Links[i].chineseOnly)
            html += linkHtml(Links[i], hovered);
    html += QCoreApplication::translate("LinkPanel", "<br>播放器:<br>");
    for (int i = FirstPlayer; i < int(std::size(Links)); ++i)
        html += linkHtml(Links[i], hovered);
    return html;
}

} // namespace

QString HelpDocument(const QString &programFolder)
{
    const QString candidates[] = {
        // Installed by the package, next to the prefix of the program.
        programFolder + QLatin1String("/../share/doc/velmo2/README.md"),
        QStringLiteral("/usr/share/doc/velmo2/README.md"),
        // A build run from its build folder.
        programFolder + QLatin1String("/README.md"),
        QStringLiteral(VELMO2_SOURCE_README),
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return QString();
}

QString LinkAddressFor(const QString &identifier)
{
    if (identifier == QLatin1String(Links[0].identifier)) {
        const QString help = HelpDocument(QCoreApplication::applicationDirPath());
        return help.isEmpty() ? QString() : QUrl::fromLocalFile(help).toString();
    }
    for (const PanelLink &link : Links) {
        if (identifier == QLatin1String(link.identifier))
            return QString::fromLatin1(link.address);
    }
    return QString();
}

LinkPanel::LinkPanel(QWidget *parent) : QFrame(parent), m_opener(platform::openTarget)
{
    setObjectName(QStringLiteral("pnl1"));
    setFrameShape(QFrame::NoFrame);
    resize(102, 233);
    setMinimumWidth(102);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("jvlnklbl1"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No fill of its own: the panel's background shows through.
    m_label->setAutoFillBackground(false);
    m_label->setOpenExternalLinks(false);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_label->setText(panelHtml(QString()));
    connect(m_label, &QLabel::linkActivated, this, &LinkPanel::jvlnklbl1LinkClick);
    connect(m_label, &QLabel::linkHovered, this, &LinkPanel::highlight);
    // The links' colours are written into the text: it is written again in the new ones.
    connect(&Theme::instance(), &Theme::changed, this,
            [this] { m_label->setText(panelHtml(QString())); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 2, 0);
    layout->addWidget(m_label);
}

void LinkPanel::highlight(const QString &identifier)
{
    // Setting the text resets the label's link tracking, so it happens only
    // when the mouse moves onto another link, never between press and release.
    if (identifier == m_hovered)
        return;
    m_hovered = identifier;
    m_label->setText(panelHtml(identifier));
}

void LinkPanel::jvlnklbl1LinkClick(const QString &linkParam)
{
    const QString address = LinkAddressFor(linkParam);
    if (!address.isEmpty() && m_opener)
        m_opener(address);
}
