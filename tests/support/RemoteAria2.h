#pragma once

#include <QProcess>
#include <QString>
#include <memory>

// A second aria2c started by a test, standing in for an engine on another
// machine: its own secret (in its own conf file), its own download folder, its
// own port on 127.0.0.1, and with a certificate and key it speaks HTTPS.
class RemoteAria2
{
public:
    RemoteAria2(const QString &folder, const QString &secret,
                const QString &certificate = QString(), const QString &privateKey = QString());
    ~RemoteAria2();
    RemoteAria2(const RemoteAria2 &) = delete;
    RemoteAria2 &operator=(const RemoteAria2 &) = delete;

    // Starts it (again, on the same port) and waits until its port answers.
    bool start();
    void stop();
    int port() const { return m_port; }
    QString url() const;
    QString downloadFolder() const { return m_folder + QStringLiteral("/downloads"); }

private:
    QString m_folder;
    QString m_secret;
    QString m_certificate;
    QString m_privateKey;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

// Test certificates made with the openssl command: an authority, a server
// certificate it signed for 127.0.0.1, and a self-signed one.
struct TestCertificates
{
    QString authority;
    QString serverCertificate;
    QString serverKey;
    QString selfSigned;
    QString selfSignedKey;
    bool ok = false;
};
TestCertificates MakeTestCertificates(const QString &folder);
// "AB:CD:..." as the openssl command computes it.
QString OpensslFingerprint(const QString &certificate);
// libcurl's pin of the certificate's public key ("sha256//" + base64), as the
// openssl command extracts the key.
QString OpensslKeyPin(const QString &certificate);

// openssl s_server on 127.0.0.1: prints whatever a client sends once the
// handshake is done, connection after connection.
class TlsListener
{
public:
    TlsListener(const QString &certificate, const QString &key);
    ~TlsListener();
    TlsListener(const TlsListener &) = delete;
    TlsListener &operator=(const TlsListener &) = delete;
    // Ends the listener and gives everything it printed.
    QByteArray received();
    QString url(const QString &scheme = QStringLiteral("https")) const;
    int port = 0;
    bool started = false;
    QProcess process;
};
