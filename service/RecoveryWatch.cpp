#include "service/RecoveryWatch.h"

#include "store/SettingsStore.h"
#include "platform/Power.h"
#include "service/DownloadService.h"

#include <QNetworkInformation>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>

namespace {

// A bare connection that takes longer than this counts as not reached.
constexpr int ProbeLimitMs = 3000;

} // namespace

const QString RecoveryWatch::RetryLimitSetting = QStringLiteral("AutoRetryLimit");

RecoveryWatch::RecoveryWatch(DownloadService &service, platform::Power &power, QObject *parent)
    : QObject(parent), m_service(service)
{
    m_service.recovery().setMaxRetries(int(ReadSettingAsInteger(RetryLimitSetting)));
    connect(&power, &platform::Power::wokeUp, this, &RecoveryWatch::nudge);
    // NetworkManager's own word first; any other backend that knows reachability else.
    if (QNetworkInformation::loadBackendByName(u"networkmanager") ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (QNetworkInformation *network = QNetworkInformation::instance()) {
            m_watchesNetwork = true;
            auto reachable = [](QNetworkInformation::Reachability reachability) {
                return reachability != QNetworkInformation::Reachability::Disconnected;
            };
            m_online = reachable(network->reachability());
            m_service.recovery().setOnline(m_online);
            connect(network, &QNetworkInformation::reachabilityChanged, this,
                    [this, reachable](QNetworkInformation::Reachability reachability) {
                        networkChanged(reachable(reachability));
                    });
        }
    }
    // Armed for the next test that is due, and only then.
    m_probeTimer.setSingleShot(true);
    connect(&m_probeTimer, &QTimer::timeout, this, &RecoveryWatch::probeHosts);
    // Told by the pass (on its own thread) when a host stops answering.
    m_service.recovery().setProbesWanted([this] {
        QMetaObject::invokeMethod(this, &RecoveryWatch::startProbesIfWanted, Qt::QueuedConnection);
    });
    startProbesIfWanted();
}

RecoveryWatch::~RecoveryWatch()
{
    m_service.recovery().setProbesWanted({});
}

void RecoveryWatch::startProbesIfWanted()
{
    const qint64 now = DownloadService::RecoveryClock();
    const qint64 at = m_service.recovery().nextProbeAt(now);
    if (at < 0) {
        m_probeTimer.stop();
        return;
    }
    const int wait = int(std::clamp<qint64>(at - now, 0, 24 * 3600 * 1000));
    // A test due sooner than the one the timer waits for moves it forward.
    if (!m_probeTimer.isActive() || m_probeTimer.remainingTime() > wait)
        m_probeTimer.start(wait);
}

void RecoveryWatch::nudge()
{
    m_service.recovery().nudge(DownloadService::RecoveryClock());
    m_service.wantFullPass();
}

void RecoveryWatch::networkChanged(bool online)
{
    const bool cameBack = online && !m_online;
    m_online = online;
    m_service.recovery().setOnline(online);
    if (cameBack)
        nudge();
    startProbesIfWanted();
}

void RecoveryWatch::probeHosts()
{
    Recovery &recovery = m_service.recovery();
    for (const Recovery::Endpoint &endpoint :
         recovery.probesDue(DownloadService::RecoveryClock())) {
        // Only a connection is opened and closed again: no request reaches the server.
        auto *socket = new QTcpSocket(this);
        auto answered = std::make_shared<bool>(false);
        auto answer = [this, socket, answered, key = endpoint.key](bool reached) {
            if (*answered)
                return;
            *answered = true;
            m_service.recovery().probeAnswered(key, reached, DownloadService::RecoveryClock());
            socket->abort();
            socket->deleteLater();
            startProbesIfWanted();
        };
        connect(socket, &QTcpSocket::connected, this, [answer] { answer(true); });
        connect(socket, &QTcpSocket::errorOccurred, this, [answer] { answer(false); });
        QTimer::singleShot(ProbeLimitMs, socket, [answer] { answer(false); });
        socket->connectToHost(endpoint.host, endpoint.port);
    }
    // Tests of other hosts may be due later.
    startProbesIfWanted();
}
