#include "rpc/HttpTransport.h"

#include "support/RemoteAria2.h"
#include "support/Sandbox.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

const QByteArray Secret = "secret-for-the-pinned-nas";

class TlsBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        certificates = MakeTestCertificates(sandbox.root() + QStringLiteral("/certificates"));
        ASSERT_TRUE(certificates.ok) << "the openssl command could not make the test certificates";
    }
    void TearDown() override { UseTestAuthority(QByteArray()); }

    static HttpOutcome send(const QString &url, const QString &pin)
    {
        return PostJson(HttpTarget{url.toUtf8(), pin, true},
                        "{\"params\":[\"token:" + Secret + "\"]}", 2000, false);
    }

    Sandbox sandbox;
    TestCertificates certificates;
};

} // namespace

TEST_F(TlsBackend, TheLibraryIsGnuTls)
{
    EXPECT_TRUE(QByteArray(curl_version()).contains("GnuTLS")) << curl_version();
}

TEST_F(TlsBackend, OnlyThePinnedKeyGetsTheRequest)
{
    UseTestAuthority(certificates.authority.toUtf8());
    struct Case
    {
        const char *what;
        QString certificate, key, scheme, pin;
        bool sent;
    } const cases[] = {
        {"trusted by the authority, another key pinned", certificates.serverCertificate,
         certificates.serverKey, QStringLiteral("https"), OpensslKeyPin(certificates.selfSigned),
         false},
        {"the same in upper case", certificates.serverCertificate, certificates.serverKey,
         QStringLiteral("HTTPS"), OpensslKeyPin(certificates.selfSigned), false},
        {"self-signed, its key pinned", certificates.selfSigned, certificates.selfSignedKey,
         QStringLiteral("https"), OpensslKeyPin(certificates.selfSigned), true},
        {"self-signed, nothing pinned", certificates.selfSigned, certificates.selfSignedKey,
         QStringLiteral("https"), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TlsListener listener(c.certificate, c.key);
        ASSERT_TRUE(listener.started);
        const HttpOutcome outcome = send(listener.url(c.scheme), c.pin);
        EXPECT_NE(outcome.CurlCode, 0);
        if (!c.sent) {
            EXPECT_TRUE(outcome.CertificateRefused) << outcome.ErrorText.toStdString();
        }
        EXPECT_EQ(listener.received().contains(Secret), c.sent);
    }
}
