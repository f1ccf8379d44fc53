#pragma once

#include <QObject>
#include <QTimer>

class DownloadService;
namespace platform {
class Power;
}

// Watches what tells that failed downloads can go on, on the UI thread: the
// network (through QNetworkInformation; without a backend the retries alone
// do it), the system waking up (logind, through platform::Power), and the
// hosts that did not answer, each tested with a bare connection every few
// seconds while downloads wait for it. The downloads themselves are given
// back to the engine by the next refresh pass.
class RecoveryWatch : public QObject
{
    Q_OBJECT
public:
    RecoveryWatch(DownloadService &service, platform::Power &power, QObject *parent = nullptr);
    ~RecoveryWatch() override;

    // The network came back or the machine woke up: everything that waits goes on.
    void nudge();
    // Whether a network backend tells the program when it goes away.
    bool watchesNetwork() const { return m_watchesNetwork; }

    // The settings store's name of how many times one download is tried
    // again (0 or missing: as often as it takes while the network is up).
    static const QString RetryLimitSetting;

private:
    void networkChanged(bool online);
    void probeHosts();
    // The hosts are tested only while a download waits for one that does not answer.
    void startProbesIfWanted();

    DownloadService &m_service;
    QTimer m_probeTimer;
    bool m_watchesNetwork = false;
    bool m_online = true;
};
