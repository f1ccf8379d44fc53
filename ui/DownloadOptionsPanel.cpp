/*
 * Builds the add dialog's option form in a four-column grid, with a label and a field for the left
 * half and another pair for the right half, and it reads the form back as DownloadOptions. Each
 * field is named by its option key and labelled with DownloadOptions::FieldName, and focusField
 * searches by that same name. Every text change re-runs showSecretNote, which shows or hides a
 * note about where secrets are stored and emits grown when its visibility changes.
 */
#include "ui/DownloadOptionsPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QStringList lines(const QPlainTextEdit *box)
{
    QStringList out;
    // Blank lines are dropped and each kept line is trimmed.
    for (const QString &line : box->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

} // namespace

DownloadOptionsPanel::DownloadOptionsPanel(QWidget *parent) : QWidget(parent)
{
    // Two columns where the values are short, so that the dialog stays
    // within a small screen.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Columns 0 and 2 hold labels; only the field columns 1 and 3 stretch.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    int row = 0;
    // wide: the field takes the whole row; otherwise left or right half.
    enum Place { Wide, Left, Right };
    auto put = [grid, &row](const QString &name, QWidget *field, Place place) {
        auto *label = new QLabel(name);
        label->setBuddy(field);
        const int column = place == Right ? 2 : 0;
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1, 1, place == Wide ? 3 : 1);
        // A Left field leaves the row open for the Right field that follows; each Left call below
        // is paired with a Right. A Wide field spans columns 1 to 3.
        if (place != Left)
            ++row;
    };
    // A half-width field's hint is short enough to be read whole; its
    // tooltip says the rest.
    auto line = [this, put](QLineEdit *&field, const char *key, const QString &hint, Place place,
                            const QString &tip = QString()) {
        field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(key));
        field->setPlaceholderText(hint);
        // A field with no separate tip shows its hint as the tooltip.
        field->setToolTip(tip.isEmpty() ? hint : tip);
        // focusField finds the field by this accessible name.
        field->setAccessibleName(DownloadOptions::FieldName(key));
        put(DownloadOptions::FieldName(key), field, place);
        connect(field, &QLineEdit::textChanged, this, &DownloadOptionsPanel::showSecretNote);
    };
    auto box = [this, put](QPlainTextEdit *&field, const char *key, const QString &hint) {
        field = new QPlainTextEdit;
        field->setObjectName(QString::fromLatin1(key));
        field->setPlaceholderText(hint);
        field->setFixedHeight(44);
        // Tab moves to the next field instead of typing a tab into the box.
        field->setTabChangesFocus(true);
        field->setLineWrapMode(QPlainTextEdit::NoWrap);
        field->setAccessibleName(DownloadOptions::FieldName(key));
        put(DownloadOptions::FieldName(key), field, Wide);
        connect(field, &QPlainTextEdit::textChanged, this, &DownloadOptionsPanel::showSecretNote);
    };
    line(out, "out", tr("留空则用服务器给的名称；只用于单个链接"), Wide);
    line(split, "split", tr("1–64，空为默认"), Left, tr("1 到 64，留空为引擎默认"));
    line(connections, "connections", tr("1–16，空为默认"), Right, tr("1 到 16，留空为引擎默认"));
    line(userAgent, "userAgent", tr("留空为引擎默认"), Wide);
    line(referer, "referer", tr("https://…"), Wide);
    line(cookie, "cookie", tr("名称=值; 名称2=值2"), Wide);
    box(headers, "headers", tr("每行一个，如 Authorization: Bearer …"));
    line(user, "user", tr("HTTP/FTP 登录名"), Left, tr("HTTP 或 FTP 登录用户名"));
    line(password, "password", QString(), Right);
    password->setEchoMode(QLineEdit::Password);
    line(proxy, "proxy", tr("主机:端口"), Left, tr("主机:端口，如 127.0.0.1:8080"));
    line(speedLimit, "speedLimit", tr("如 500K，空为不限"), Right, tr("如 500K、2M，留空不限"));
    line(checksum, "checksum", tr("如 sha-256=十六进制值，或 md5=…"), Wide);
    box(mirrors, "mirrors", tr("同一文件的其他下载地址，每行一个"));
    line(seedRatio, "seedRatio", tr("如 1.0"), Left, tr("仅种子和磁力链接，如 1.0"));
    line(seedTime, "seedTime", tr("分钟"), Right, tr("分钟，仅种子和磁力链接"));
    startPaused = new QCheckBox(tr("添加后先暂停"));
    startPaused->setObjectName(QStringLiteral("startPaused"));
    // The check box spans all four columns on its own row.
    grid->addWidget(startPaused, row++, 0, 1, 4);
    secretNote =
        new QLabel(tr("Cookie、密码和认证请求头只交给下载引擎，本程序不在自己的记录里保存。"
                      "为了重启后能继续下载，下载引擎会把它们原样写进自己的会话文件（在只有你的账户"
                      "能读取的程序文件夹中），直到下载完成或被删除。"));
    secretNote->setObjectName(QStringLiteral("secretNote"));
    secretNote->setWordWrap(true);
    // The note stays hidden until showSecretNote sees a secret.
    secretNote->hide();
    grid->addWidget(secretNote, row++, 0, 1, 4);
}

DownloadOptions DownloadOptionsPanel::options() const
{
    DownloadOptions o;
    // Values are taken as typed, but blanks around a value are no part of it.
    o.out = out->text().trimmed();
    o.split = split->text().trimmed();
    o.connections = connections->text().trimmed();
    o.userAgent = userAgent->text().trimmed();
    o.referer = referer->text().trimmed();
    o.cookie = cookie->text().trimmed();
    o.headers = lines(headers);
    o.user = user->text().trimmed();
    // The password is taken exactly as typed, spaces included.
    o.password = password->text();
    o.proxy = proxy->text().trimmed();
    o.checksum = checksum->text().trimmed();
    o.mirrors = lines(mirrors);
    o.speedLimit = speedLimit->text().trimmed();
    o.startPaused = startPaused->isChecked();
    o.seedRatio = seedRatio->text().trimmed();
    o.seedTime = seedTime->text().trimmed();
    return o;
}

void DownloadOptionsPanel::fill(const DownloadOptions &o)
{
    // An empty value leaves the field's current text. Only these six line fields and the two boxes
    // are filled here.
    auto set = [](QLineEdit *field, const QString &value) {
        if (!value.isEmpty())
            field->setText(value);
    };
    set(out, o.out);
    set(userAgent, o.userAgent);
    set(referer, o.referer);
    set(cookie, o.cookie);
    set(user, o.user);
    set(password, o.password);
    if (!o.headers.isEmpty())
        headers->setPlainText(o.headers.join(QLatin1Char('\n')));
    if (!o.mirrors.isEmpty())
        mirrors->setPlainText(o.mirrors.join(QLatin1Char('\n')));
}

void DownloadOptionsPanel::focusField(const QString &fieldName)
{
    for (QWidget *field : findChildren<QWidget *>())
        if (!fieldName.isEmpty() && field->accessibleName() == fieldName) {
            field->setFocus();
            return;
        }
}

void DownloadOptionsPanel::showSecretNote()
{
    const DownloadOptions o = options();
    bool secret =
        !o.cookie.isEmpty() || !o.password.isEmpty() || o.proxy.contains(QLatin1Char('@'));
    for (const QString &h : o.headers)
        secret = secret || h.startsWith(QLatin1String("authorization"), Qt::CaseInsensitive) ||
                 h.startsWith(QLatin1String("cookie"), Qt::CaseInsensitive);
    // The note changes only when its visibility differs from what is wanted. Example: typing the
    // first cookie character shows the note and emits grown once, and later keystrokes emit
    // nothing.
    if (secretNote->isHidden() == secret) {
        secretNote->setVisible(secret);
        Q_EMIT grown();
    }
}
