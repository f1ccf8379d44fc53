#include "capture/WindowDelivery.h"

#include "store/SettingsStore.h"
#include "service/wayin/Forwarding.h"
#include "sys/Json.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>

namespace {

// Started apart from the browser: the browser ends its host, not the window,
// and the window's output must not mix with the host's replies.
bool startProgram(const QString &programPath)
{
    QProcess process;
    process.setProgram(programPath);
    process.setArguments({QStringLiteral("AddItem")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

bool DeliverToWindow(const JsonNode &item, const QString &programPath, QString *error, int limitMs)
{
    JsonNode list;
    list.setObject();
    list.addCopy(QStringLiteral("0"), item);
    const QByteArray record = ForwardingRecord(list.toJson(JsonNode::Layout::Compact));
    QDeadlineTimer deadline(limitMs);
    bool started = false;
    unsigned long pause = 100;
    for (;;) {
        bool reached = false;
        const quint64 handle = quint64(ReadSettingAsInteger(QStringLiteral("AppHandle")));
        if (handle != 0 && SendForwardingRecord(handle, record, 30000, &reached))
            return true;
        // A window that took the record but did not answer may still add
        // it: sending again could add it twice.
        if (reached) {
            *error = QStringLiteral("Velmo2 没有确认收到下载项");
            return false;
        }
        if (!started) {
            if (!startProgram(programPath)) {
                *error = QStringLiteral("无法启动 Velmo2: ") + programPath;
                return false;
            }
            started = true;
        }
        if (deadline.hasExpired()) {
            *error = QStringLiteral("Velmo2 没有响应");
            return false;
        }
        QThread::msleep(pause);
        pause = std::min<unsigned long>(pause * 2, 1000);
    }
}
