#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

// A job that runs on its own worker thread, again delayMs after each run has
// ended, so runs never overlap and a slow run stretches the cycle.
class RefreshJob : public QObject
{
    Q_OBJECT
public:
    explicit RefreshJob(std::function<void()> run, QObject *parent = nullptr);
    ~RefreshJob() override;

    void start(int delayMs);
    // Cancels the schedule and waits for a run in progress to end. Calls that
    // the run hands to the UI thread meanwhile are still delivered, so a run
    // blocked on the UI thread can finish.
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }
    int runs() const { return m_runs.load(); }

private:
    std::function<void()> m_run;
    QThread m_thread;
    QObject *m_context = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_runs{0};
};
