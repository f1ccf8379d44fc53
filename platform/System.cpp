#include "platform/System.h"

#include "platform/Paths.h"

#include <QFile>
#include <QSysInfo>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

qint64 uptimeMs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool is64BitSystem()
{
    static const bool answer = [] {
        const QString arch = QSysInfo::currentCpuArchitecture();
        return arch == QLatin1String("x86_64") || arch == QLatin1String("arm64") ||
               arch.contains(QLatin1String("64"));
    }();
    return answer;
}

bool is64BitExecutable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(5);
    return head.size() == 5 && head.startsWith("\x7f" "ELF") && head[4] == 2;
}

qint64 currentProcessId()
{
    return qint64(getpid());
}

bool acquireInstanceLock(const QString &name, int waitMs)
{
    const QByteArray path = QFile::encodeName(runtimeDir() + QLatin1Char('/') + name + QLatin1String(".lock"));
    // The descriptor stays open for the life of the process; the kernel drops
    // the lock when the process ends, however it ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // cannot tell: behave as the only instance
    const qint64 deadline = uptimeMs() + waitMs;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (uptimeMs() >= deadline)
            break;
        ::usleep(20000);
    }
    ::close(fd);
    return false;
}

} // namespace platform
