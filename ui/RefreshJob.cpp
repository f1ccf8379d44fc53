#include "ui/RefreshJob.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <exception>

namespace {
std::atomic<bool> s_anyAbandoned{false};
}

bool RefreshJob::AnyAbandoned()
{
    return s_anyAbandoned;
}

RefreshJob::RefreshJob(std::function<void()> run, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->run = std::move(run);
}

RefreshJob::~RefreshJob()
{
    stop();
    if (!m_abandoned)
        delete m_thread;
}

void RefreshJob::start(int delayMs)
{
    if (isRunning() || m_abandoned)
        return;
    if (!m_thread)
        m_thread = new QThread;
    m_shared->stopping = false;
    auto *context = new QObject;
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setInterval(delayMs);
    // The timer lives in the worker thread; each run restarts it when done.
    // The lambda holds the shared state, never this object.
    connect(timer, &QTimer::timeout, context, [shared = m_shared, timer] {
        if (shared->stopping)
            return;
        try {
            shared->run();
        } catch (const std::exception &) {
            // A failed run is retried by the next one; an exception escaping
            // here would end the program.
        }
        ++shared->runs;
        if (!shared->stopping)
            timer->start();
    });
    // The context and its timer move to the worker thread together.
    context->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, context, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

bool RefreshJob::stop(int limitMs)
{
    m_shared->stopping = true;
    if (!isRunning())
        return true;
    if (m_abandoned)
        return false;
    m_thread->quit();
    const QDeadlineTimer deadline = limitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limitMs);
    while (!m_thread->wait(10)) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        if (deadline.hasExpired()) {
            m_abandoned = true;
            s_anyAbandoned = true;
            return false;
        }
    }
    return true;
}
