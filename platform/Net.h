#pragma once

#include <QByteArray>
#include <QSet>
#include <QtGlobal>
#include <array>
#include <vector>

struct sockaddr;

namespace platform {

// A TCP connection to 127.0.0.1:port succeeds within timeoutMs; closed at once.
bool portAnswers(int port, int timeoutMs = 3000);

// Ports where everything that listens for 127.0.0.1 (sockets bound to it or to
// a wildcard address, IPv4 or IPv6) belongs to process pid: only there may a
// request meant for that process be sent. One read of /proc/net/tcp{,6} and
// of the process's descriptors.
QSet<int> portsListenedOnlyBy(qint64 pid);
// Something listens where a connection to 127.0.0.1:port would arrive.
bool portListened(int port);

// Who listens where a connection to a loopback address at port arrives
// (sockets bound to a loopback or a wildcard address, IPv4 or IPv6), by the
// user id /proc/net/tcp{,6} gives each listening socket.
enum class LoopbackListener { Nobody, ThisUser, AnotherUser };
LoopbackListener loopbackListenerOwner(int port);

// An IPv4 or IPv6 address as 16 bytes, IPv4 as ::ffff:a.b.c.d.
struct HostBytes
{
    std::array<quint8, 16> bytes{};
    bool valid = false;

    static HostBytes fromSocketAddress(const sockaddr *address);
    // "127.0.0.1", "::1", "::ffff:10.0.0.1"; not valid for anything else.
    static HostBytes fromText(const QByteArray &text);
    bool isUnspecified() const; // 0.0.0.0 or ::
    bool isLoopback() const;    // 127.0.0.0/8 or ::1
    bool operator==(const HostBytes &other) const = default;
};
// The addresses of this machine's network interfaces.
std::vector<HostBytes> interfaceAddresses();
// A connection to address arrives on this machine: a loopback address, an
// unspecified one (Linux connects 0.0.0.0 and :: to this machine) or one of
// ownAddresses (interfaceAddresses()).
bool reachesThisMachine(const HostBytes &address, const std::vector<HostBytes> &ownAddresses);
// Who listens where a connection to address:port on this machine arrives:
// sockets bound to that address or to a wildcard, and for a loopback or
// unspecified address any loopback one.
LoopbackListener listenerOwner(const HostBytes &address, int port);

// The user id of the process at the other end of a connected local socket
// (SO_PEERCRED); -1 when it cannot be told.
qint64 localPeerUserId(qintptr descriptor);
// The peer of a connected local socket runs as the same user as this program.
bool localPeerIsThisUser(qintptr descriptor);
// Tests stand in for another local user: the peers' real ids are then
// compared with uid instead of our own. A negative uid ends the pretence.
void pretendUserIdForTests(qint64 uid);

// One IPv4 TCP connection, laid out as the Windows IP helper hands it over:
// addresses in network byte order, ports in network byte order in the low
// 16 bits, state as MIB_TCP_STATE (1..12).
struct TcpRow
{
    quint32 state = 0;
    quint32 localAddr = 0;
    quint32 localPort = 0;
    quint32 remoteAddr = 0;
    quint32 remotePort = 0;
    quint32 owningPid = 0;
};

// The machine's IPv4 TCP table with owning process ids, sorted by local
// address, local port, remote address, remote port. False when it cannot be read.
bool readTcpTable(std::vector<TcpRow> &rows);

} // namespace platform
