#pragma once

#include <QByteArray>
#include <QString>

// One HTTP POST of a JSON-RPC body, on the calling thread's kept-alive handle.
struct HttpTarget
{
    // http://... or https://...; nothing else is ever followed.
    QByteArray Url;
    // For https: the SHA-256 fingerprint ("AB:CD:...") the user accepted for
    // this address. When set, exactly that certificate is accepted, in place
    // of the system's authorities; when empty, the system's authorities decide.
    QString PinnedFingerprint;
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

// Never throws; the outcome says what happened. abortWhenClosing gives up
// once the program starts closing.
HttpOutcome PostJson(const HttpTarget &target, const QByteArray &body, int timeoutMs,
                     bool abortWhenClosing);

// "AB:CD:..." of SHA-256 over raw digest bytes.
QString FingerprintText(const QByteArray &digest);
