#pragma once

#include <QtGlobal>
#include <vector>

namespace platform {

// A TCP connection to 127.0.0.1:port succeeds within timeoutMs; closed at once.
bool portAnswers(int port, int timeoutMs = 3000);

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
