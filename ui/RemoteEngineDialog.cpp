/*
 * Builds the remote-engine dialog: an address and a secret field, a note shown for plain-HTTP
 * addresses of other machines, a note on where the secret is kept, a result label and the buttons.
 * Edits to the address drive two handlers: one shows or hides the plain-text note, the other
 * clears a secret typed for a different engine and refreshes "清除证书". TestConnection checks the
 * engine against the pinned key. On an untrusted certificate it inspects the certificate without
 * sending the secret, asks for confirmation by fingerprint, then pins the key and checks again.
 * After the dialog ends, the caller reads choice(), url() and secret().
 */
#include "ui/RemoteEngineDialog.h"

#include "store/RemoteSecret.h"
#include "rpc/RemoteEngine.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

RemoteEngineDialog::RemoteEngineDialog(const QString &url, const QString &secret, SecretKept kept,
                                       bool remoteInUse, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("远程服务"));
    setObjectName(QStringLiteral("RemoteEngineDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    // SetFixedSize keeps the window at its layout's size hint, so it grows and shrinks as the
    // plain-text note is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *state = new QLabel(remoteInUse ? tr("当前使用: 远程服务 ") + RemoteEngineAddress(url)
                                         : tr("当前使用: 本机服务"));
    state->setObjectName(QStringLiteral("stateLabel"));
    // The address comes from the caller's url, so it is shown as plain text and nothing in it is
    // read as markup.
    state->setTextFormat(Qt::PlainText);
    layout->addWidget(state);

    auto *form = new QFormLayout;
    // The field keeps the url exactly as given; only url() trims it.
    addressField = new QLineEdit(url);
    addressField->setObjectName(QStringLiteral("addressField"));
    addressField->setPlaceholderText(tr("http://主机:6800/jsonrpc 或 https://主机:6800/jsonrpc"));
    addressField->setMinimumWidth(420);
    form->addRow(tr("地址"), addressField);
    secretField = new QLineEdit(secret);
    secretField->setObjectName(QStringLiteral("secretField"));
    secretField->setEchoMode(QLineEdit::Password);
    form->addRow(tr("密钥"), secretField);
    layout->addLayout(form);

    plainTextNote = new QLabel(tr("注意: http 地址以明文传送密钥, 本机以外的服务建议使用 https。"));
    plainTextNote->setObjectName(QStringLiteral("plainTextNote"));
    plainTextNote->setWordWrap(true);
    layout->addWidget(plainTextNote);
    // Anyone on the way can read a secret sent over plain HTTP to another machine.
    auto updatePlainTextNote = [this] {
        const QUrl address(this->url());
        const QHostAddress host(address.host());
        const bool loopback = host.isLoopback() || address.host() == QLatin1String("localhost");
        plainTextNote->setVisible(address.scheme().toLower() == QLatin1String("http") && !loopback);
    };
    connect(addressField, &QLineEdit::textChanged, this, updatePlainTextNote);
    // Run once so the note matches the initial address; textChanged fires only on later edits.
    updatePlainTextNote();
    // The secret belongs to the engine it was typed for: "测试连接" must not
    // hand it to whatever address the field holds next.
    m_secretAddress = RemoteEngineAddress(url);
    // Addresses are compared through RemoteEngineAddress, so an edit that leaves that value the
    // same keeps the secret. clear() emits textChanged but not textEdited, so m_secretAddress
    // keeps the old address until a new secret is typed.
    connect(addressField, &QLineEdit::textChanged, this, [this] {
        if (RemoteEngineAddress(this->url()) != m_secretAddress && !secretField->text().isEmpty())
            secretField->clear();
        // A pin belongs to one address, so the button state must follow every address change.
        updatePinButton();
    });
    // textEdited fires only for typing, not for setText or clear, so the secret passed to the
    // constructor stays tied to the initial url.
    connect(secretField, &QLineEdit::textEdited, this,
            [this] { m_secretAddress = RemoteEngineAddress(this->url()); });

    storageNote = new QLabel;
    storageNote->setObjectName(QStringLiteral("storageNote"));
    storageNote->setWordWrap(true);
    layout->addWidget(storageNote);
    // Must come after storageNote is created, because setSecretKept writes into it.
    setSecretKept(kept);

    resultLabel = new QLabel;
    resultLabel->setObjectName(QStringLiteral("resultLabel"));
    resultLabel->setAccessibleName(tr("测试结果"));
    // Carries the other machine's words; never taken for markup.
    resultLabel->setTextFormat(Qt::PlainText);
    resultLabel->setWordWrap(true);
    // Selectable so that a failure message can be copied.
    resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(resultLabel);

    auto *buttons = new QHBoxLayout;
    testButton = new QPushButton(tr("测试连接"));
    testButton->setObjectName(QStringLiteral("testButton"));
    remoteButton = new QPushButton(tr("使用远程服务"));
    remoteButton->setObjectName(QStringLiteral("remoteButton"));
    localButton = new QPushButton(tr("使用本机服务"));
    localButton->setObjectName(QStringLiteral("localButton"));
    clearPinButton = new QPushButton(tr("清除证书"));
    clearPinButton->setObjectName(QStringLiteral("clearPinButton"));
    clearPinButton->setToolTip(tr("忘记为这个地址确认过的证书"));
    auto *close = new QPushButton(tr("关闭"));
    buttons->addWidget(testButton);
    buttons->addWidget(clearPinButton);
    buttons->addStretch();
    buttons->addWidget(remoteButton);
    buttons->addWidget(localButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The test runs through RunShowingErrors with a heading for failures; the bool from
    // TestConnection is dropped here.
    connect(testButton, &QPushButton::clicked, this,
            [this] { RunShowingErrors(tr("测试连接失败:\r"), [this] { TestConnection(); }); });
    connect(clearPinButton, &QPushButton::clicked, this, &RemoteEngineDialog::ClearPin);
    // Sets the initial state, since textChanged does not fire for the text given at construction.
    updatePinButton();
    connect(remoteButton, &QPushButton::clicked, this, &RemoteEngineDialog::useRemote);
    // Choosing the local engine needs no valid address, so there is no check here, unlike
    // useRemote.
    connect(localButton, &QPushButton::clicked, this, [this] {
        m_choice = UseLocal;
        accept();
    });
    // Closing leaves m_choice at Closed.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString RemoteEngineDialog::url() const
{
    // Trimmed so that spaces around a pasted address do not fail validation or pin lookups.
    return addressField->text().trimmed();
}

QString RemoteEngineDialog::secret() const
{
    // Not trimmed: spaces in a secret are kept as typed.
    return secretField->text();
}

void RemoteEngineDialog::setSecretKept(SecretKept kept)
{
    // The switch covers all three SecretKept values, and each call replaces the note text.
    switch (kept) {
    case InKeyring:
        storageNote->setText(tr("密钥保存在桌面密钥环中。"));
        break;
    case InSettingsFile:
        storageNote->setText(tr("没有可用的桌面密钥环: 密钥保存在设置文件中(仅您本人可读)。"));
        break;
    case NotKept:
        storageNote->setText(
            tr("密钥将保存在桌面密钥环中; 没有密钥环时保存在设置文件中(仅您本人可读)。"));
        break;
    }
}

void RemoteEngineDialog::useRemote()
{
    QString reason;
    // An invalid address keeps the dialog open and m_choice unchanged, and the reason is shown in
    // resultLabel.
    if (!IsRemoteEngineUrl(url(), &reason)) {
        resultLabel->setText(tr("地址无效: ") + reason);
        return;
    }
    m_choice = UseRemote;
    accept();
}

void RemoteEngineDialog::updatePinButton()
{
    // Enabled only for a valid address that already has a pin. It is refreshed after address
    // edits, after clearing and after each test.
    clearPinButton->setEnabled(IsRemoteEngineUrl(url()) && !PinnedCertificate(url()).isEmpty());
}

void RemoteEngineDialog::ClearPin()
{
    // Guards against a call made while the address is invalid, when the button is normally
    // disabled.
    if (!IsRemoteEngineUrl(url()))
        return;
    // An empty pin is passed for the address, which updatePinButton then reads back as no pin.
    PinCertificate(url(), QString());
    updatePinButton();
    resultLabel->setText(tr("已清除 ") + RemoteEngineAddress(url()) +
                         tr(" 的证书确认; 下次连接时重新验证。"));
}

bool RemoteEngineDialog::TestConnection()
{
    resultLabel->setText(tr("正在连接..."));
    // The check blocks this thread, so a wait cursor is set around it and restored right after,
    // whatever the outcome.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RemoteCheck check = CheckRemoteEngine(RemoteEngine{url(), secret(), PinnedPublicKey(url())});
    QApplication::restoreOverrideCursor();
    if (check.CertificateUntrusted) {
        // Looked at with a bare handshake: the secret is not sent to a
        // certificate the user has not accepted.
        const PresentedCertificate certificate = InspectCertificate(url());
        // A stored pin together with an untrusted result means the certificate now presented
        // differs from the confirmed one; this chooses the wording of the question.
        const bool replacing = !PinnedCertificate(url()).isEmpty();
        const QString question = replacing
                                     ? tr(" 出示的证书与此前确认的不同。\r请与服务器上的证书核对 "
                                          "SHA-256 指纹:\r")
                                     : tr(" 的证书未通过系统验证(例如自签名证书)"
                                          "。\r请与服务器上的证书核对 SHA-256 指纹:\r");
        // The question is asked only when there is a key to pin and the certificate either
        // replaces a pin or is not system-trusted. If it is system-trusted and nothing is pinned,
        // nothing is asked and the failed check stands. Declining also keeps the failed result.
        if (!certificate.KeyPin.isEmpty() && (replacing || !certificate.Trusted) &&
            AskYesNo(tr("远程服务 ") + RemoteEngineAddress(url()) + question +
                     certificate.Fingerprint +
                     (replacing ? tr("\r确认改为信任这个证书吗?") : tr("\r确认信任这个证书吗?")))) {
            PinCertificate(url(), certificate.KeyPin);
            // The check is repeated with the new pin, so the label reports the connection as it
            // now stands.
            check = CheckRemoteEngine(RemoteEngine{url(), secret(), PinnedPublicKey(url())});
        }
    }
    // The pin may have just been set, so the button is refreshed.
    updatePinButton();
    // On success the engine's version is shown; otherwise the failure text from the check.
    resultLabel->setText(check.Ok ? tr("连接成功: aria2 版本 ") + check.Version
                                  : tr("连接失败: ") + check.Failure);
    return check.Ok;
}
