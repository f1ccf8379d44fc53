#include "platform/Net.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool portAnswers(int port, int timeoutMs)
{
    if (port <= 0 || port > 65535)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return connected;
}

namespace {

// /proc/net/tcp state codes (the kernel's TCP_* values) to MIB_TCP_STATE.
quint32 mibState(int kernelState)
{
    switch (kernelState) {
    case 1: return 5;   // ESTABLISHED
    case 2: return 3;   // SYN_SENT
    case 3: return 4;   // SYN_RECV
    case 4: return 6;   // FIN_WAIT1
    case 5: return 7;   // FIN_WAIT2
    case 6: return 11;  // TIME_WAIT
    case 7: return 1;   // CLOSE
    case 8: return 8;   // CLOSE_WAIT
    case 9: return 10;  // LAST_ACK
    case 10: return 2;  // LISTEN
    case 11: return 9;  // CLOSING
    case 12: return 4;  // NEW_SYN_RECV
    default: return quint32(kernelState) + 100;
    }
}

// Socket inode -> owning process id, from one walk over /proc/*/fd.
QHash<quint64, quint32> socketOwners()
{
    QHash<quint64, quint32> owners;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    char target[128];
    for (const QString &entry : entries) {
        bool ok = false;
        const quint32 pid = entry.toUInt(&ok);
        if (!ok)
            continue;
        const QByteArray fdDir = "/proc/" + entry.toLatin1() + "/fd";
        const QStringList fds = QDir(QString::fromLatin1(fdDir)).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            const QByteArray link = fdDir + '/' + fd.toLatin1();
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            if (n <= 9 || std::strncmp(target, "socket:[", 8) != 0)
                continue;
            target[n] = '\0';
            const quint64 inode = std::strtoull(target + 8, nullptr, 10);
            if (!owners.contains(inode))
                owners.insert(inode, pid);
        }
    }
    return owners;
}

} // namespace

bool readTcpTable(std::vector<TcpRow> &rows)
{
    rows.clear();
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QHash<quint64, quint32> owners = socketOwners();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        const QList<QByteArray> remote = fields[2].split(':');
        if (local.size() != 2 || remote.size() != 2)
            continue;
        TcpRow row;
        // The kernel prints the address as the hex of the 32-bit value in host
        // order, which on this machine is exactly the network-order value read back.
        row.localAddr = local[0].toUInt(nullptr, 16);
        row.remoteAddr = remote[0].toUInt(nullptr, 16);
        row.localPort = htons(quint16(local[1].toUInt(nullptr, 16)));
        row.remotePort = htons(quint16(remote[1].toUInt(nullptr, 16)));
        row.state = mibState(fields[3].toInt(nullptr, 16));
        row.owningPid = owners.value(fields[9].toULongLong(), 0);
        rows.push_back(row);
    }
    // The IP helper sorts by local address, local port, remote address, remote port,
    // each compared in host byte order.
    std::sort(rows.begin(), rows.end(), [](const TcpRow &a, const TcpRow &b) {
        auto key = [](const TcpRow &r) {
            return std::tuple(ntohl(r.localAddr), ntohs(quint16(r.localPort)), ntohl(r.remoteAddr),
                              ntohs(quint16(r.remotePort)));
        };
        return key(a) < key(b);
    });
    return true;
}

} // namespace platform
