#pragma once

#include <QByteArray>
#include <QString>

// One HTTP POST of a JSON-RPC body, on the calling thread's kept-alive handle.
struct HttpTarget
{
    // http://... or https://... (any letter case); nothing else is ever followed.
    QByteArray Url;
    // For https: the public key the user accepted for this address, as
    // libcurl pins it ("sha256//" and the base64 SHA-256 of the key). When
    // set, exactly that key is accepted, in place of the system's
    // authorities; when empty, the system's authorities decide.
    QString PinnedPublicKey;
    // An address of this machine (loopback, 0.0.0.0 or ::, or one of its
    // interfaces' addresses) is reached only when every listener there
    // belongs to this user: another local user may hold the port of a tunnel
    // that is down.
    bool OnlyThisUsersLoopback = false;
};

struct HttpOutcome
{
    // 0 when the exchange took place (whatever its status).
    int CurlCode = 0;
    bool CertificateRefused = false;
    QString ErrorText;
    long Status = 0;
    QByteArray StatusLine;
    QByteArray Body;
};

// The largest reply taken; a longer one ends the exchange with an error.
inline constexpr qint64 MaximumReplyBytes = 64 * 1024 * 1024;

// Never throws; the outcome says what happened. abortWhenClosing gives up
// once the program starts closing.
HttpOutcome PostJson(const HttpTarget &target, const QByteArray &body, int timeoutMs,
                     bool abortWhenClosing);

// "AB:CD:..." of SHA-256 over raw digest bytes.
QString FingerprintText(const QByteArray &digest);

// Tests bring their own certificate authority; the program itself offers no
// way to add one. Empty: the system's authorities alone.
void UseTestAuthority(const QByteArray &authorityFile);
QByteArray TestAuthority();
