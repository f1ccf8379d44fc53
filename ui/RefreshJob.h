#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

// A job that runs on its own worker thread, again delayMs after each run has
// ended, so runs never overlap and a slow run stretches the cycle.
class RefreshJob : public QObject
{
    Q_OBJECT
public:
    explicit RefreshJob(std::function<void()> run, QObject *parent = nullptr);
    ~RefreshJob() override;

    void start(int delayMs);
    // Cancels the schedule and waits up to limitMs for a run in progress to
    // end (a negative limit waits as long as it takes). Calls that the run
    // hands to the UI thread meanwhile are still delivered, so a run blocked
    // on the UI thread can finish. False when the run is still going: the
    // worker is then left to the end of the process and never joined.
    bool stop(int limitMs = -1);
    bool isRunning() const { return m_thread && m_thread->isRunning(); }
    bool abandoned() const { return m_abandoned; }
    // Some job of this process left a run behind.
    static bool AnyAbandoned();
    int runs() const { return m_shared->runs.load(); }

private:
    // What the worker touches; it outlives this object when a run is abandoned.
    struct Shared
    {
        std::function<void()> run;
        std::atomic<bool> stopping{false};
        std::atomic<int> runs{0};
    };
    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    bool m_abandoned = false;
};
