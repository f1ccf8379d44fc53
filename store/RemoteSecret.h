#pragma once

#include <QString>
#include <optional>

// The secrets of remote engines: in the desktop keyring (Secret Service,
// through QtKeychain) where one runs, otherwise in the settings file, which
// only the user can read. Never on a command line, in a log or a message.

// A keyring; the program's own talks to the desktop's.
class SecretKeyring
{
public:
    virtual ~SecretKeyring() = default;
    // False when no keyring took it (none runs, it is locked, the user refused).
    virtual bool Write(const QString &key, const QString &secret) = 0;
    // nullopt when no keyring answers; an empty text when it holds none.
    virtual std::optional<QString> Read(const QString &key) = 0;
    virtual void Remove(const QString &key) = 0;
};

// Tests put a keyring of their own here; nullptr brings back the desktop's.
void SetSecretKeyring(SecretKeyring *keyring);

enum class SecretPlace { Keyring, SettingsFile };

// Keeps the secret of the engine at url; says where it went. A secret in the
// keyring leaves no copy in the settings file.
SecretPlace StoreRemoteSecret(const QString &url, const QString &secret);
// The secret kept for url, empty when none; place tells where it was found.
QString LoadRemoteSecret(const QString &url, SecretPlace *place = nullptr);

// The engine chosen last, kept in the settings store: RemoteUse "1" with the
// address RemoteUrl for a remote engine, "0" for the local one. The last
// address stays remembered for the dialog while the local engine is in use.
bool RemoteEngineChosen();
QString LastRemoteUrl();
void RememberRemoteChoice(const QString &url);
void RememberLocalChoice();

// The certificate the user accepted for an https address, empty when none:
// the pin of its public key ("sha256//..."; a SHA-256 certificate
// fingerprint "AB:CD:..." where an older version kept one). Kept in the
// settings store by HOST:PORT; it is no secret. An empty one clears it.
// Pinning one also hands it to the engine in use when that is the one at url.
QString PinnedCertificate(const QString &url);
void PinCertificate(const QString &url, const QString &pin);
// The key pin requests to url are sent under (what a RemoteEngine carries).
// A fingerprint kept by an older version becomes the pin of the key of the
// certificate that has it (found with a bare handshake); when the
// certificate there no longer has it, a pin that no key matches, so the
// request is refused.
QString PinnedPublicKey(const QString &url);
