#pragma once

#include "rpc/HttpTransport.h"

#include <QString>
#include <optional>

// An engine on another machine, reached at its own address with its own
// secret. None of the local engine's checks (its process, the owner of its
// port) can apply to it: what vouches for it is the secret and, over HTTPS,
// its certificate.
struct RemoteEngine
{
    // http[s]://HOST:PORT/jsonrpc
    QString Url;
    QString Secret;
    // The pin of the public key the user accepted ("sha256//..."), empty
    // when none: the only key an https address may present.
    QString Pin;
};

// The engine every client talks to: the local one unless a remote one is in
// use. Process-wide, read by the refresh worker and the UI thread alike.
std::optional<RemoteEngine> CurrentRemoteEngine();
bool RemoteEngineInUse();
void UseRemoteEngine(const RemoteEngine &engine);
void UseLocalEngine();

// Whether text is an address the program drives an engine at: http or https,
// a host, an explicit port and the path /jsonrpc; nothing else (no user name
// or password in it, no query). reason gets what is wrong otherwise.
bool IsRemoteEngineUrl(const QString &text, QString *reason = nullptr);
// HOST:PORT of the address, as captions and reports name it.
QString RemoteEngineAddress(const QString &url);

// The certificate an https address presents, looked at without any request
// (so without the secret): whether the system's authorities vouch for it
// for this host name, its SHA-256 fingerprint (as the user compares it), the
// pin of its public key, and the failure text when no TLS handshake was had.
struct PresentedCertificate
{
    bool Trusted = false;
    QString Fingerprint;
    QString KeyPin;
    QString Failure;
};
PresentedCertificate InspectCertificate(const QString &url, int timeoutMs = 5000);

// Where a request to a remote engine goes: its address, its pin, and on
// this machine only to a listener of this user.
HttpTarget RemoteTarget(const RemoteEngine &engine);

// The outcome of asking a remote engine for its version: the version, or a
// failure text for the user ("密钥错误", a refused connection, a certificate
// that is not trusted).
struct RemoteCheck
{
    bool Ok = false;
    QString Version;
    QString Failure;
    // The certificate is neither trusted nor pinned: the user may look at its
    // fingerprint and accept it.
    bool CertificateUntrusted = false;
};
RemoteCheck CheckRemoteEngine(const RemoteEngine &engine, int timeoutMs = 5000);
