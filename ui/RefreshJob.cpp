#include "ui/RefreshJob.h"

#include <QCoreApplication>
#include <QTimer>

RefreshJob::RefreshJob(std::function<void()> run, QObject *parent)
    : QObject(parent), m_run(std::move(run))
{
}

RefreshJob::~RefreshJob()
{
    stop();
}

void RefreshJob::start(int delayMs)
{
    if (m_thread.isRunning())
        return;
    m_stopping = false;
    m_context = new QObject;
    auto *timer = new QTimer(m_context);
    timer->setSingleShot(true);
    timer->setInterval(delayMs);
    // The timer lives in the worker thread; each run restarts it when done.
    connect(timer, &QTimer::timeout, m_context, [this, timer] {
        if (m_stopping)
            return;
        m_run();
        ++m_runs;
        if (!m_stopping)
            timer->start();
    });
    // The context and its timer move to the worker thread together.
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void RefreshJob::stop()
{
    m_stopping = true;
    if (!m_thread.isRunning())
        return;
    m_thread.quit();
    while (!m_thread.wait(10))
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
