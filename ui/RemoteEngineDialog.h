#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "远程服务": the address and secret of an engine on another machine, a test
// of the connection, and the choice between it and the local engine.
class RemoteEngineDialog : public QDialog
{
    Q_OBJECT
public:
    enum Choice { Closed, UseRemote, UseLocal };

    // Where the secret shown is kept, when one is.
    enum SecretKept { NotKept, InKeyring, InSettingsFile };
    RemoteEngineDialog(const QString &url, const QString &secret, SecretKept kept, bool remoteInUse,
                       QWidget *parent = nullptr);

    Choice choice() const { return m_choice; }
    QString url() const;
    QString secret() const;
    // Says where the secret is (or will be) kept.
    void setSecretKept(SecretKept kept);

    // "测试连接": asks the engine for its version and shows it or the failure.
    // A certificate that is not trusted is offered for confirmation by its
    // SHA-256 fingerprint and, once confirmed, pinned for the address.
    bool TestConnection();
    // "清除证书": forgets the certificate confirmed for the address.
    void ClearPin();

    QLineEdit *addressField = nullptr;
    QLineEdit *secretField = nullptr;
    QLabel *storageNote = nullptr;
    // Shown for an http address of another machine.
    QLabel *plainTextNote = nullptr;
    QLabel *resultLabel = nullptr;
    QPushButton *testButton = nullptr;
    QPushButton *clearPinButton = nullptr;
    QPushButton *remoteButton = nullptr;
    QPushButton *localButton = nullptr;

private:
    void useRemote();
    void updatePinButton();
    Choice m_choice = Closed;
    // HOST:PORT of the engine the secret in the field was given for.
    QString m_secretAddress;
};
