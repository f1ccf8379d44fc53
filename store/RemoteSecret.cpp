#include "store/RemoteSecret.h"

#include "store/SettingsStore.h"
#include "rpc/RemoteEngine.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// A keyring that does not answer (a locked one waiting for a password that
// nobody types) must not hold the window forever; a user typing one needs time.
constexpr int KeyringLimitMs = 60000;
const QString Service = QStringLiteral("Velmo2");

// Runs a job to its end, or until the limit; true when it ended without error.
bool runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(KeyringLimitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

class DesktopKeyring : public SecretKeyring
{
public:
    bool Write(const QString &key, const QString &secret) override
    {
        QKeychain::WritePasswordJob job(Service);
        job.setKey(key);
        job.setTextData(secret);
        return runJob(job);
    }
    std::optional<QString> Read(const QString &key) override
    {
        QKeychain::ReadPasswordJob job(Service);
        job.setKey(key);
        if (runJob(job))
            return job.textData();
        if (job.error() == QKeychain::EntryNotFound)
            return QString();
        return std::nullopt;
    }
    void Remove(const QString &key) override
    {
        QKeychain::DeletePasswordJob job(Service);
        job.setKey(key);
        runJob(job);
    }
};

SecretKeyring *g_keyring = nullptr;

SecretKeyring &keyring()
{
    static DesktopKeyring desktop;
    return g_keyring ? *g_keyring : desktop;
}

QString fileSettingName(const QString &url)
{
    return QStringLiteral("RemoteSecret_") + url.trimmed();
}

} // namespace

void SetSecretKeyring(SecretKeyring *replacement)
{
    g_keyring = replacement;
}

SecretPlace StoreRemoteSecret(const QString &url, const QString &secret)
{
    const QString key = url.trimmed();
    if (keyring().Write(key, secret)) {
        GetOrSet(fileSettingName(url), QString());
        return SecretPlace::Keyring;
    }
    // The settings file is the user's own (mode 0600).
    GetOrSet(fileSettingName(url), secret);
    return SecretPlace::SettingsFile;
}

QString LoadRemoteSecret(const QString &url, SecretPlace *place)
{
    const std::optional<QString> kept = keyring().Read(url.trimmed());
    if (kept && !kept->isEmpty()) {
        if (place)
            *place = SecretPlace::Keyring;
        return *kept;
    }
    if (place)
        *place = SecretPlace::SettingsFile;
    return ReadSetting(fileSettingName(url));
}

bool RemoteEngineChosen()
{
    return ReadSetting(QStringLiteral("RemoteUse")) == QLatin1String("1") &&
           !LastRemoteUrl().isEmpty();
}

QString LastRemoteUrl()
{
    return ReadSetting(QStringLiteral("RemoteUrl"));
}

void RememberRemoteChoice(const QString &url)
{
    GetOrSet(QStringLiteral("RemoteUrl"), url.trimmed());
    GetOrSet(QStringLiteral("RemoteUse"), QStringLiteral("1"));
}

void RememberLocalChoice()
{
    GetOrSet(QStringLiteral("RemoteUse"), QStringLiteral("0"));
}

namespace {

QString pinSettingName(const QString &url)
{
    return QStringLiteral("RemotePin_") + RemoteEngineAddress(url);
}

} // namespace

QString PinnedCertificate(const QString &url)
{
    return ReadSetting(pinSettingName(url));
}

void PinCertificate(const QString &url, const QString &pin)
{
    GetOrSet(pinSettingName(url), pin);
    if (std::optional<RemoteEngine> current = CurrentRemoteEngine();
        current && RemoteEngineAddress(current->Url) == RemoteEngineAddress(url)) {
        current->Pin = pin;
        UseRemoteEngine(*current);
    }
}

QString PinnedPublicKey(const QString &url)
{
    const QString pin = PinnedCertificate(url);
    if (pin.isEmpty() || pin.startsWith(QLatin1String("sha256//")))
        return pin;
    // A certificate fingerprint accepted by an older version: the key of the
    // certificate with that very fingerprint takes its place. Anything else
    // stays refused, with a pin that no key matches.
    const PresentedCertificate presented = InspectCertificate(url);
    if (!presented.KeyPin.isEmpty() &&
        presented.Fingerprint.compare(pin, Qt::CaseInsensitive) == 0) {
        PinCertificate(url, presented.KeyPin);
        return presented.KeyPin;
    }
    return QStringLiteral("sha256//") + QString(43, QLatin1Char('A')) + QLatin1Char('=');
}
