#include "ui/DownloadOptionsPanel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QStringList lines(const QPlainTextEdit *box)
{
    QStringList out;
    for (const QString &line : box->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

} // namespace

DownloadOptionsPanel::DownloadOptionsPanel(QWidget *parent) : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(4);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto line = [this, form](QLineEdit *&field, const char *key, const QString &hint) {
        field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(key));
        field->setPlaceholderText(hint);
        const QString name = DownloadOptions::FieldName(key);
        field->setAccessibleName(name);
        form->addRow(name, field);
        connect(field, &QLineEdit::textChanged, this, &DownloadOptionsPanel::showSecretNote);
    };
    auto box = [this, form](QPlainTextEdit *&field, const char *key, const QString &hint) {
        field = new QPlainTextEdit;
        field->setObjectName(QString::fromLatin1(key));
        field->setPlaceholderText(hint);
        field->setFixedHeight(48);
        field->setTabChangesFocus(true);
        field->setLineWrapMode(QPlainTextEdit::NoWrap);
        const QString name = DownloadOptions::FieldName(key);
        field->setAccessibleName(name);
        form->addRow(name, field);
        connect(field, &QPlainTextEdit::textChanged, this, &DownloadOptionsPanel::showSecretNote);
    };
    line(out, "out", tr("留空则用服务器给的名称；只用于单个链接"));
    line(split, "split", tr("留空为引擎默认，1–64"));
    line(connections, "connections", tr("留空为引擎默认，1–16"));
    line(userAgent, "userAgent", tr("留空为引擎默认"));
    line(referer, "referer", tr("https://…"));
    line(cookie, "cookie", tr("名称=值; 名称2=值2"));
    box(headers, "headers", tr("每行一个，如 Authorization: Bearer …"));
    line(user, "user", tr("HTTP 或 FTP 登录用户名"));
    line(password, "password", QString());
    password->setEchoMode(QLineEdit::Password);
    line(proxy, "proxy", tr("主机:端口，如 127.0.0.1:8080"));
    line(checksum, "checksum", tr("如 sha-256=十六进制值，或 md5=…"));
    box(mirrors, "mirrors", tr("同一文件的其他下载地址，每行一个"));
    line(speedLimit, "speedLimit", tr("如 500K、2M，留空不限"));
    startPaused = new QCheckBox(tr("添加后先暂停"));
    startPaused->setObjectName(QStringLiteral("startPaused"));
    form->addRow(QString(), startPaused);
    line(seedRatio, "seedRatio", tr("仅种子和磁力链接，如 1.0"));
    line(seedTime, "seedTime", tr("分钟，仅种子和磁力链接"));
    secretNote = new QLabel(
        tr("Cookie、密码和认证请求头只交给下载引擎，本程序不在自己的记录里保存。"
           "为了重启后能继续下载，下载引擎会把它们原样写进自己的会话文件（在只有你的账户能读取的程序文件夹中），直到下载完成或被删除。"));
    secretNote->setObjectName(QStringLiteral("secretNote"));
    secretNote->setWordWrap(true);
    secretNote->hide();
    form->addRow(secretNote);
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
    bool secret = !o.cookie.isEmpty() || !o.password.isEmpty() || o.proxy.contains(QLatin1Char('@'));
    for (const QString &h : o.headers)
        secret = secret || h.startsWith(QLatin1String("authorization"), Qt::CaseInsensitive) ||
                 h.startsWith(QLatin1String("cookie"), Qt::CaseInsensitive);
    secretNote->setVisible(secret);
}
