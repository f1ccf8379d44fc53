/*
 * Runs helper processes a test talks to: an aria2c with RPC on a loopback port, the openssl
 * command for certificates, fingerprints and key pins, and an openssl s_server that records what
 * clients send. Each process is owned by its object and killed by stop or the destructor. The port
 * is picked once in the constructor, so a restarted RemoteAria2 keeps the same url.
 */
#include "RemoteAria2.h"

#include "Sandbox.h"
#include "Wait.h"
#include "platform/Net.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

RemoteAria2::RemoteAria2(const QString &folder, const QString &secret, const QString &certificate,
                         const QString &privateKey)
    : m_folder(folder), m_secret(secret), m_certificate(certificate), m_privateKey(privateKey),
      m_port(FreeLocalPort())
{
    QDir().mkpath(downloadFolder());
    // The secret reaches aria2c only through this file, which start passes with --conf-path.
    WriteFile(m_folder + QStringLiteral("/aria2.conf"), "rpc-secret=" + secret.toUtf8() + "\n");
}

RemoteAria2::~RemoteAria2()
{
    stop();
}

QString RemoteAria2::url() const
{
    return QStringLiteral("%1://127.0.0.1:%2/jsonrpc")
        .arg(m_certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(m_port);
}

bool RemoteAria2::start()
{
    // Stopping first makes start a restart on the same port and folders.
    stop();
    QStringList arguments{
        QStringLiteral("--enable-rpc=true"), QStringLiteral("--rpc-listen-all=false"),
        QStringLiteral("--rpc-listen-port=%1").arg(m_port),
        QStringLiteral("--conf-path=") + m_folder + QStringLiteral("/aria2.conf"),
        QStringLiteral("--dir=") + downloadFolder(),
        // Loopback only, no peers: torrents come from their web seeds.
        QStringLiteral("--interface=127.0.0.1"), QStringLiteral("--enable-dht=false"),
        QStringLiteral("--enable-dht6=false"), QStringLiteral("--bt-enable-lpd=false"),
        QStringLiteral("--enable-peer-exchange=false"), QStringLiteral("--quiet=true")};
    if (!m_certificate.isEmpty())
        arguments << QStringLiteral("--rpc-secure=true")
                  << QStringLiteral("--rpc-certificate=") + m_certificate
                  << QStringLiteral("--rpc-private-key=") + m_privateKey;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("aria2c"), arguments);
    if (!m_process->waitForStarted(10000))
        return false;
    // Ready means the process still runs and its RPC port accepts a connection; a process that
    // exits early never satisfies this, however long the wait.
    return WaitFor(
        [&] {
            return m_process->state() == QProcess::Running && platform::portAnswers(m_port, 1000);
        },
        15000);
}

void RemoteAria2::stop()
{
    if (!m_process)
        return;
    // kill ends aria2c at once; waiting reaps it before the QProcess is destroyed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

namespace {

// True only if openssl finished within 30 seconds with exit code 0; only then is its standard
// output stored in output, when one is given.
bool openssl(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

TestCertificates MakeTestCertificates(const QString &folder)
{
    TestCertificates made;
    QDir().mkpath(folder);
    made.authority = folder + QStringLiteral("/ca.pem");
    const QString authorityKey = folder + QStringLiteral("/ca.key");
    made.serverCertificate = folder + QStringLiteral("/server.pem");
    made.serverKey = folder + QStringLiteral("/server.key");
    made.selfSigned = folder + QStringLiteral("/self.pem");
    made.selfSignedKey = folder + QStringLiteral("/self.key");
    const QString request = folder + QStringLiteral("/server.csr");
    const QString extensions =
        WriteFile(folder + QStringLiteral("/server.ext"),
                  "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    const QString rsa = QStringLiteral("rsa:2048");
    made.ok =
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), rsa,
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), authorityKey,
                 QStringLiteral("-out"), made.authority, QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=Velmo2 Test Authority")}) &&
        openssl({QStringLiteral("req"), QStringLiteral("-newkey"), rsa, QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), made.serverKey, QStringLiteral("-out"), request,
                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                 QStringLiteral("-CA"), made.authority, QStringLiteral("-CAkey"), authorityKey,
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), made.serverCertificate,
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                 extensions}) &&
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), rsa,
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), made.selfSignedKey,
                 QStringLiteral("-out"), made.selfSigned, QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=nas.example"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:nas.example")});
    return made;
}

QString OpensslFingerprint(const QString &certificate)
{
    QByteArray output;
    if (!openssl({QStringLiteral("x509"), QStringLiteral("-in"), certificate,
                  QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                  QStringLiteral("-sha256")},
                 &output))
        return QString();
    // openssl prints a line of the form name=AB:CD:...; what follows the first '=' is kept,
    // without the newline. Without any '=', indexOf gives -1 and the whole output is kept.
    return QString::fromLatin1(output.mid(output.indexOf('=') + 1)).trimmed();
}

QString OpensslKeyPin(const QString &certificate)
{
    QByteArray pem, der;
    // The PEM public key is written beside the certificate so the second call can convert it to
    // DER.
    const QString keyFile = certificate + QStringLiteral(".pubkey");
    if (!openssl({QStringLiteral("x509"), QStringLiteral("-in"), certificate,
                  QStringLiteral("-pubkey"), QStringLiteral("-noout")},
                 &pem))
        return QString();
    WriteFile(keyFile, pem);
    if (!openssl({QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-in"), keyFile,
                  QStringLiteral("-outform"), QStringLiteral("DER")},
                 &der))
        return QString();
    // The pin is the base64 SHA-256 of the DER public key after the sha256// prefix.
    return QStringLiteral("sha256//") +
           QString::fromLatin1(
               QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64());
}

TlsListener::TlsListener(const QString &certificate, const QString &key) : port(FreeLocalPort())
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"),
                  {QStringLiteral("s_server"), QStringLiteral("-accept"),
                   QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-cert"), certificate,
                   QStringLiteral("-key"), key, QStringLiteral("-quiet")});
    // started needs both a started process and a port that accepts a connection within 10 seconds.
    started = process.waitForStarted(10000) &&
              WaitFor([&] { return platform::portAnswers(port, 1000); }, 10000);
}

TlsListener::~TlsListener()
{
    process.kill();
    process.waitForFinished(5000);
}

QByteArray TlsListener::received()
{
    // Killing first lets waitForFinished collect the remaining output, so readAll returns
    // everything printed; the listener accepts nothing afterwards.
    process.kill();
    process.waitForFinished(5000);
    return process.readAll();
}

QString TlsListener::url(const QString &scheme) const
{
    return scheme + QStringLiteral("://127.0.0.1:%1/jsonrpc").arg(port);
}
