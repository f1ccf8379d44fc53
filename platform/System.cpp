#include "platform/System.h"

#include "platform/Paths.h"

#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    return head.size() == 5 && head.startsWith("\177ELF") && head[4] == 2;
}

qint64 currentProcessId()
{
    return qint64(getpid());
}

bool acquireInstanceLock(const QString &name, int waitMs)
{
    // The lock lives in the user's private folder, where no other user can
    // make or hold it first; never under a guessable name in a shared folder.
    const QString folder = privateRuntimeDir();
    if (folder.isEmpty())
        return true; // cannot tell: behave as the only instance
    const QByteArray path =
        QFile::encodeName(folder + QLatin1Char('/') + name + QLatin1String(".lock"));
    // The descriptor stays open for the life of the process; the kernel drops
    // the lock when the process ends, however it ends. A planted link is not followed.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // cannot tell: behave as the only instance
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
        ::close(fd);
        return true; // another user's file says nothing about our instances
    }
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

namespace {

// Writes bytes to a fresh 0600 file beside path; its name, or "" on failure.
QByteArray writeTemporarySibling(const QString &path, const QByteArray &bytes)
{
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return QByteArray();
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.constData());
        return QByteArray();
    }
    return name;
}

} // namespace

bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = writeTemporarySibling(path, bytes);
    if (name.isEmpty())
        return false;
    const bool ok = ::rename(name.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

bool createPrivateFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = writeTemporarySibling(path, bytes);
    if (name.isEmpty())
        return false;
    // link() never replaces an existing name, which rename() would.
    const bool ok = ::link(name.constData(), QFile::encodeName(path).constData()) == 0;
    ::unlink(name.constData());
    return ok;
}

} // namespace platform
