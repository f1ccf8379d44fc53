#include "platform/Net.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tuple>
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

struct Listener
{
    int port = 0;
    quint64 inode = 0;
};

// The listening sockets of one /proc/net table that a connection to
// 127.0.0.1 reaches: bound to 127.0.0.1 or to the wildcard address; in the
// IPv6 table the wildcard (dual-stack) or the mapped 127.0.0.1.
void collectLoopbackListeners(const char *table, bool ipv6, std::vector<Listener> &listeners)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        char local[33] = {};
        unsigned int port = 0, state = 0;
        unsigned long long inode = 0;
        if (std::sscanf(
                lines[i].constData(),
                " %*u: %32[0-9A-Fa-f]:%4x %*[0-9A-Fa-f]:%*4x %2x %*x:%*x %*x:%*x %*x %*u %*d %llu",
                local, &port, &state, &inode) != 4)
            continue;
        if (state != 0x0A || inode == 0) // LISTEN
            continue;
        const QByteArray address = QByteArray(local).toUpper();
        const bool reached = ipv6 ? address == "00000000000000000000000000000000" ||
                                        address == "0000000000000000FFFF00000100007F"
                                  : address == "0100007F" || address == "00000000";
        if (reached)
            listeners.push_back({int(port), quint64(inode)});
    }
}

std::vector<Listener> loopbackListeners()
{
    std::vector<Listener> listeners;
    collectLoopbackListeners("/proc/net/tcp", false, listeners);
    collectLoopbackListeners("/proc/net/tcp6", true, listeners);
    return listeners;
}

// The inodes of the sockets process pid holds open; empty when its
// descriptors cannot be read (another user's process, or gone).
QSet<quint64> socketInodesOf(qint64 pid)
{
    QSet<quint64> inodes;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/fd", static_cast<long long>(pid));
    DIR *fds = ::opendir(path);
    if (!fds)
        return inodes;
    const int dirFd = ::dirfd(fds);
    char target[64];
    while (const dirent *entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        const ssize_t n = ::readlinkat(dirFd, entry->d_name, target, sizeof target - 1);
        if (n <= 9 || std::strncmp(target, "socket:[", 8) != 0)
            continue;
        target[n] = '\0';
        inodes.insert(std::strtoull(target + 8, nullptr, 10));
    }
    ::closedir(fds);
    return inodes;
}

std::atomic<qint64> pretendedUserId{-1};

qint64 ownUserId()
{
    const qint64 pretended = pretendedUserId.load();
    return pretended >= 0 ? pretended : qint64(::getuid());
}

// The listening sockets of one /proc/net table at wantedPort: where each is
// bound and whose it is.
struct BoundListener
{
    HostBytes address;
    qint64 uid = -1;
};

void collectListenersAt(const char *table, bool ipv6, int wantedPort,
                        std::vector<BoundListener> &listeners)
{
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        char local[33] = {};
        unsigned int port = 0, state = 0;
        long long uid = -1;
        if (std::sscanf(lines[i].constData(),
                        " %*u: %32[0-9A-Fa-f]:%4x %*[0-9A-Fa-f]:%*4x %2x %*x:%*x %*x:%*x %*x %lld",
                        local, &port, &state, &uid) != 4)
            continue;
        if (state != 0x0A || int(port) != wantedPort) // LISTEN
            continue;
        // /proc gives each 32-bit word of the address as the number it
        // holds in this machine's byte order.
        const int words = ipv6 ? 4 : 1;
        if (std::strlen(local) != size_t(words * 8))
            continue;
        quint8 raw[16] = {};
        for (int w = 0; w < words; ++w) {
            const quint32 word =
                quint32(std::strtoul(QByteArray(local + w * 8, 8).constData(), nullptr, 16));
            std::memcpy(raw + w * 4, &word, 4);
        }
        BoundListener listener;
        listener.uid = qint64(uid);
        listener.address.valid = true;
        if (ipv6) {
            std::memcpy(listener.address.bytes.data(), raw, 16);
        } else {
            listener.address.bytes[10] = listener.address.bytes[11] = 0xff;
            std::memcpy(listener.address.bytes.data() + 12, raw, 4);
        }
        listeners.push_back(listener);
    }
}

bool isV4Mapped(const HostBytes &a)
{
    static const quint8 prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.bytes.data(), prefix, 12) == 0;
}

} // namespace

HostBytes HostBytes::fromSocketAddress(const sockaddr *address)
{
    HostBytes host;
    if (!address)
        return host;
    if (address->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
        host.bytes[10] = host.bytes[11] = 0xff;
        std::memcpy(host.bytes.data() + 12, &v4->sin_addr, 4);
        host.valid = true;
    } else if (address->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        std::memcpy(host.bytes.data(), &v6->sin6_addr, 16);
        host.valid = true;
    }
    return host;
}

HostBytes HostBytes::fromText(const QByteArray &text)
{
    HostBytes host;
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1) {
        host.bytes[10] = host.bytes[11] = 0xff;
        std::memcpy(host.bytes.data() + 12, &v4, 4);
        host.valid = true;
    } else if (::inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        std::memcpy(host.bytes.data(), &v6, 16);
        host.valid = true;
    }
    return host;
}

bool HostBytes::isUnspecified() const
{
    if (!valid)
        return false;
    if (isV4Mapped(*this))
        return bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 0;
    return std::all_of(bytes.begin(), bytes.end(), [](quint8 b) { return b == 0; });
}

bool HostBytes::isLoopback() const
{
    if (!valid)
        return false;
    if (isV4Mapped(*this))
        return bytes[12] == 127;
    return std::all_of(bytes.begin(), bytes.begin() + 15, [](quint8 b) { return b == 0; }) &&
           bytes[15] == 1;
}

std::vector<HostBytes> interfaceAddresses()
{
    std::vector<HostBytes> addresses;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        const HostBytes address = HostBytes::fromSocketAddress(entry->ifa_addr);
        if (address.valid)
            addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return addresses;
}

bool reachesThisMachine(const HostBytes &address, const std::vector<HostBytes> &ownAddresses)
{
    if (address.isLoopback() || address.isUnspecified())
        return true;
    return std::find(ownAddresses.begin(), ownAddresses.end(), address) != ownAddresses.end();
}

LoopbackListener listenerOwner(const HostBytes &address, int port)
{
    std::vector<BoundListener> listeners;
    collectListenersAt("/proc/net/tcp", false, port, listeners);
    collectListenersAt("/proc/net/tcp6", true, port, listeners);
    // Linux connects an unspecified address to this machine's loopback.
    const bool loopback = address.isLoopback() || address.isUnspecified();
    bool anyone = false;
    const qint64 own = ownUserId();
    for (const BoundListener &listener : listeners) {
        // A connection arrives at a socket bound to a wildcard address or
        // to the address itself; for loopback, any loopback address counts
        // (the whole of 127.0.0.0/8 is this machine's).
        const bool reached = listener.address.isUnspecified() || listener.address == address ||
                             (loopback && listener.address.isLoopback());
        if (!reached)
            continue;
        if (listener.uid != own)
            return LoopbackListener::AnotherUser;
        anyone = true;
    }
    return anyone ? LoopbackListener::ThisUser : LoopbackListener::Nobody;
}

LoopbackListener loopbackListenerOwner(int port)
{
    return listenerOwner(HostBytes::fromText("127.0.0.1"), port);
}

QSet<int> portsListenedOnlyBy(qint64 pid)
{
    QSet<int> ports;
    if (pid <= 0)
        return ports;
    const std::vector<Listener> listeners = loopbackListeners();
    const QSet<quint64> own = socketInodesOf(pid);
    QSet<int> foreign;
    for (const Listener &listener : listeners)
        (own.contains(listener.inode) ? ports : foreign).insert(listener.port);
    // A port shared with anyone else's listener may hand our request to them.
    return ports.subtract(foreign);
}

bool portListened(int port)
{
    for (const Listener &listener : loopbackListeners())
        if (listener.port == port)
            return true;
    return false;
}

qint64 localPeerUserId(qintptr descriptor)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return qint64(credentials.uid);
}

bool localPeerIsThisUser(qintptr descriptor)
{
    const qint64 own = ownUserId();
    const qint64 peer = localPeerUserId(descriptor);
    return peer >= 0 && peer == own;
}

void pretendUserIdForTests(qint64 uid)
{
    pretendedUserId.store(uid);
}

namespace {

// /proc/net/tcp state codes (the kernel's TCP_* values, 1..12) to MIB_TCP_STATE.
// Unknown codes land outside 1..12.
quint32 mibState(unsigned int kernelState)
{
    static constexpr quint32 mib[] = {
        0,
        5,  // ESTABLISHED
        3,  // SYN_SENT
        4,  // SYN_RECV
        6,  // FIN_WAIT1
        7,  // FIN_WAIT2
        11, // TIME_WAIT
        1,  // CLOSE
        8,  // CLOSE_WAIT
        10, // LAST_ACK
        2,  // LISTEN
        9,  // CLOSING
        4,  // NEW_SYN_RECV
    };
    if (kernelState >= 1 && kernelState < std::size(mib))
        return mib[kernelState];
    return kernelState + 100;
}

// The IP helper's port field read as a little-endian integer: the port's two
// bytes exchanged. Written out so the value is the same on any host.
quint32 portField(quint32 port)
{
    return ((port & 0xFFu) << 8) | ((port >> 8) & 0xFFu);
}

// Socket inode -> owning process id, from one walk over /proc/*/fd. A socket
// shared by several processes goes to the lowest id, usually the one that made it.
QHash<quint64, quint32> socketOwners()
{
    QHash<quint64, quint32> owners;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return owners;
    std::vector<quint32> pids;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && pid > 0)
            pids.push_back(quint32(pid));
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());

    char path[64];
    char target[64];
    for (const quint32 pid : pids) {
        std::snprintf(path, sizeof path, "/proc/%u/fd", pid);
        DIR *fds = ::opendir(path); // fails for other users' processes
        if (!fds)
            continue;
        const int dirFd = ::dirfd(fds);
        while (const dirent *entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.')
                continue;
            const ssize_t n = ::readlinkat(dirFd, entry->d_name, target, sizeof target - 1);
            if (n <= 9 || std::strncmp(target, "socket:[", 8) != 0)
                continue;
            target[n] = '\0';
            const quint64 inode = std::strtoull(target + 8, nullptr, 10);
            if (inode != 0 && !owners.contains(inode))
                owners.insert(inode, pid);
        }
        ::closedir(fds);
    }
    return owners;
}

struct ParsedRow
{
    quint32 localAddr = 0; // host order, for sorting
    quint32 localPort = 0;
    quint32 remoteAddr = 0;
    quint32 remotePort = 0;
    unsigned int kernelState = 0;
    quint64 inode = 0;
};

// One line of /proc/net/tcp:
// sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
bool parseLine(const char *line, ParsedRow &row)
{
    unsigned int localRaw = 0, localPort = 0, remoteRaw = 0, remotePort = 0, state = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, " %*u: %8x:%4x %8x:%4x %2x %*x:%*x %*x:%*x %*x %*u %*d %llu", &localRaw,
                    &localPort, &remoteRaw, &remotePort, &state, &inode) != 6)
        return false;
    // The kernel prints the address as the 32-bit value it holds in network
    // byte order, read as a host integer.
    row.localAddr = ntohl(localRaw);
    row.remoteAddr = ntohl(remoteRaw);
    row.localPort = localPort;
    row.remotePort = remotePort;
    row.kernelState = state;
    row.inode = inode;
    return true;
}

} // namespace

bool readTcpTable(std::vector<TcpRow> &rows)
{
    rows.clear();
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    file.close();

    std::vector<ParsedRow> parsed;
    parsed.reserve(size_t(text.count('\n')));
    const char *line = text.constData();
    const char *const end = line + text.size();
    bool header = true;
    while (line < end) {
        const char *next = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        next = next ? next + 1 : end;
        if (!header) {
            // Scan a bounded copy so a short line cannot run into the next one.
            char buffer[256];
            const size_t length = std::min(size_t(next - line), sizeof buffer - 1);
            std::memcpy(buffer, line, length);
            buffer[length] = '\0';
            ParsedRow row;
            if (parseLine(buffer, row))
                parsed.push_back(row);
        }
        header = false;
        line = next;
    }
    // The IP helper sorts by local address, local port, remote address, remote
    // port, as numbers; ties keep the kernel's order so repeated reads agree.
    std::stable_sort(parsed.begin(), parsed.end(), [](const ParsedRow &a, const ParsedRow &b) {
        return std::tie(a.localAddr, a.localPort, a.remoteAddr, a.remotePort) <
               std::tie(b.localAddr, b.localPort, b.remoteAddr, b.remotePort);
    });

    const QHash<quint64, quint32> owners = socketOwners();
    rows.reserve(parsed.size());
    for (const ParsedRow &p : parsed) {
        TcpRow row;
        row.state = mibState(p.kernelState);
        row.localAddr = htonl(p.localAddr);
        row.localPort = portField(p.localPort);
        row.remoteAddr = htonl(p.remoteAddr);
        row.remotePort = portField(p.remotePort);
        // Sockets without an inode (TIME_WAIT) belong to no process, as on the IP helper.
        row.owningPid = p.inode != 0 ? owners.value(p.inode, 0) : 0;
        rows.push_back(row);
    }
    return true;
}

} // namespace platform
