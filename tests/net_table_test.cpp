#include "net/NetstatTable.h"

#include "support/Wait.h"
#include "sys_printers.h"

#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace {

// Lays the four octets out in memory in the order given, so the result holds the address the way
// s_addr does, in network order; on a little-endian host, 127,0,0,1 gives the value 0x0100007F.
quint32 addressOf(int a, int b, int c, int d)
{
    const unsigned char bytes[4] = {uchar(a), uchar(b), uchar(c), uchar(d)};
    quint32 value = 0;
    // Copying bytes instead of shifting keeps the memory layout the same on any host byte order.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Only the low 16 bits count, and their two bytes trade places: 0x5000 reads as 0x0050 = 80,
// 0x0001 as 0x0100 = 256, and 0x12345678 keeps 0x5678 and turns it into 0x7856.
TEST(NetstatConversion, PortFieldSwapsTheTwoLowBytesAndIgnoresTheRest)
{
    const struct
    {
        quint32 field;
        int port;
    } cases[] = {
        {0x5000, 80}, {0xABCD5000, 80}, {0x0000, 0},      {0xFFFF0000, 0},      {0xFFFF, 65535},
        {0x0100, 1},  {0x0001, 256},    {0x1A2B, 0x2B1A}, {0x12345678, 0x7856},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TcpPortFromField(c.field), c.port) << std::hex << c.field;
}

// Numbers 1 to 12 map to the names in the order listed; 0, anything above 12 and the largest
// 32-bit value all give UNKNOWN.
TEST(NetstatConversion, StateNamesFollowTheSystemNumbering)
{
    const struct
    {
        quint32 state;
        const char *name;
    } cases[] = {
        {1, "CLOSED"},      {2, "LISTEN"},     {3, "SYN-SENT "},  {4, "SYN-RECEIVED"},
        {5, "ESTABLISHED"}, {6, "FIN-WAIT-1"}, {7, "FIN-WAIT-2"}, {8, "CLOSE-WAIT"},
        {9, "CLOSING"},     {10, "LAST-ACK"},  {11, "TIME-WAIT"}, {12, "delete TCB"},
        {0, "UNKNOWN"},     {13, "UNKNOWN"},   {112, "UNKNOWN"},  {0xFFFFFFFF, "UNKNOWN"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TcpStateName(c.state), QString::fromLatin1(c.name)) << c.state;
    // Pins the name for state 3 at nine characters, trailing space included, so any trimming of it
    // would be caught.
    EXPECT_EQ(TcpStateName(3).size(), 9);
}

// Each address is built with addressOf, so the text must follow the order of the bytes in memory,
// not the numeric value of the integer.
TEST(NetstatConversion, AddressTextIsDottedDecimalOfTheNetworkOrderBytes)
{
    const struct
    {
        quint32 address;
        const char *text;
    } cases[] = {
        {addressOf(127, 0, 0, 1), "127.0.0.1"},
        {addressOf(0, 0, 0, 0), "0.0.0.0"},
        {addressOf(255, 255, 255, 255), "255.255.255.255"},
        {addressOf(10, 0, 0, 2), "10.0.0.2"},
        {addressOf(192, 168, 1, 200), "192.168.1.200"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ipv4AddressText(c.address), QString::fromLatin1(c.text));
}

// The initializers list state, local address, local port field, remote address, remote port field
// and pid, in that order, as the expected JSON shows.
TEST(NetstatConversion, RowsBecomeNumberedMembersWithFieldsInOrder)
{
    std::vector<platform::TcpRow> rows(3);
    rows[0] = {2, addressOf(0, 0, 0, 0), 0x5000, 0, 0, 1};
    // 0xE8FD swaps to 0xFDE8 = 65000, and 0xBB01 to 0x01BB = 443.
    rows[1] = {3, addressOf(10, 0, 0, 2), 0xE8FD, addressOf(9, 0, 0, 1), 0xBB01, 4242};
    // State 77 is out of range and so names UNKNOWN; the remote field 0xFFFF0100 keeps 0x0100,
    // which swaps to 1.
    rows[2] = {77, addressOf(127, 0, 0, 1), 0x5000, addressOf(127, 0, 0, 1), 0xFFFF0100, 0};

    JsonNode data;
    // This leftover member must vanish: the expected text holds only the three rows, so filling
    // replaces whatever the node held.
    data.addString(QStringLiteral("stale"), QStringLiteral("from an earlier update"));
    FillConnectionRows(data, rows);

    // Members are named by position from "0". Each row's fields come in a fixed order, with State
    // first and Pid last, and ports and pid are written as numbers.
    EXPECT_EQ(
        data.toJson(JsonNode::Layout::Compact),
        QStringLiteral(
            R"({"0":{"State":"LISTEN","RemoteIp":"0.0.0.0","LocalIp":"0.0.0.0","LocalPort":80,"RemotePort":0,"Pid":1},)"
            R"("1":{"State":"SYN-SENT ","RemoteIp":"9.0.0.1","LocalIp":"10.0.0.2","LocalPort":65000,"RemotePort":443,"Pid":4242},)"
            R"("2":{"State":"UNKNOWN","RemoteIp":"127.0.0.1","LocalIp":"127.0.0.1","LocalPort":80,"RemotePort":1,"Pid":0}})"));

    // A shorter refill renumbers from "0" rather than keeping the old "1".
    FillConnectionRows(data, {rows[1]});
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).name(), QStringLiteral("0"));

    // An empty list still leaves an object, with no members.
    FillConnectionRows(data, {});
    EXPECT_TRUE(data.isObject());
    EXPECT_EQ(data.count(), 0);
}

// Sockets of the test's own, closed when it goes away.
class LoopbackSockets : public ::testing::Test
{
protected:
    // Closes every descriptor still tracked, including any a failed assertion left behind.
    void TearDown() override
    {
        for (int fd : fds)
            ::close(fd);
    }

    // Records only a valid descriptor, so a failed socket or accept returns -1 and is never closed
    // later.
    int track(int fd)
    {
        if (fd >= 0)
            fds.push_back(fd);
        return fd;
    }

    // A socket listening on 127.0.0.1 at a port the system picks.
    int listenLoopback(int &port)
    {
        const int fd = track(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address stays 0, so bind lets the system choose one; localPort reads the
        // choice back.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0)
            return -1;
        port = localPort(fd);
        return fd;
    }

    int connectLoopback(int port)
    {
        const int fd = track(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return -1;
        return fd;
    }

    int acceptOne(int listener) { return track(::accept(listener, nullptr, nullptr)); }

    // Removes fd from the list after closing it, so TearDown does not close the same number again
    // once the system may have reused it.
    void closeFd(int fd)
    {
        ::close(fd);
        fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
    }

    // Returns the bound port in host order; the getsockname result is not checked, so a failure
    // yields 0 from the zeroed address.
    static int localPort(int fd)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }

    static int localPort6(int fd)
    {
        sockaddr_in6 address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin6_port);
    }

    // The member of a fresh snapshot with these ports, or an empty node.
    static JsonNode rowWithPorts(int localPortValue, int remotePortValue)
    {
        // Each call takes a new snapshot, so a caller that polls sees state changes.
        TNetstatTable table;
        table.Update();
        for (int i = 0; i < table.Data.count(); ++i) {
            const JsonNode &row = table.Data.at(i);
            if (row.valueText(QStringLiteral("LocalIp")) == QLatin1String("127.0.0.1") &&
                row.valueText(QStringLiteral("LocalPort")).toInt() == localPortValue &&
                row.valueText(QStringLiteral("RemotePort")).toInt() == remotePortValue)
                return row;
        }
        // An empty node means no match; the callers' text comparisons then fail on it.
        return JsonNode();
    }

    // Waits until the connection's row reaches state; the kernel moves a few
    // microseconds behind the calls that change it.
    static JsonNode waitForState(int localPortValue, int remotePortValue, const QString &state)
    {
        // After a timeout, the last row seen is still returned, so the caller's check reports the
        // state actually found.
        JsonNode row;
        WaitFor(
            [&] {
                row = rowWithPorts(localPortValue, remotePortValue);
                return row.valueText(QStringLiteral("State")) == state;
            },
            5000);
        return row;
    }

    // Descriptors still open that TearDown must close.
    std::vector<int> fds;
};

TEST_F(LoopbackSockets, OwnListenerAndConnectedPairAppearWithPortsStatesAndPid)
{
    int port = 0;
    const int listener = listenLoopback(port);
    ASSERT_GE(listener, 0);
    const int client = connectLoopback(port);
    ASSERT_GE(client, 0);
    const int server = acceptOne(listener);
    ASSERT_GE(server, 0);
    // connect chose the client's port, so it is read back here to find both ends of the pair.
    const int clientPort = localPort(client);
    const QString pid = QString::number(::getpid());

    // Checks that a direct Update yields rows; rowWithPorts takes its own snapshots for the
    // lookups below.
    TNetstatTable table;
    table.Update();
    ASSERT_GT(table.Data.count(), 0);

    const JsonNode listening = rowWithPorts(port, 0);
    EXPECT_EQ(listening.toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"({"State":"LISTEN","RemoteIp":"0.0.0.0","LocalIp":"127.0.0.1",)"
                             R"("LocalPort":%1,"RemotePort":0,"Pid":%2})")
                  .arg(port)
                  .arg(pid));

    const JsonNode outgoing = rowWithPorts(clientPort, port);
    EXPECT_EQ(
        outgoing.toJson(JsonNode::Layout::Compact),
        QStringLiteral(R"({"State":"ESTABLISHED","RemoteIp":"127.0.0.1","LocalIp":"127.0.0.1",)"
                       R"("LocalPort":%1,"RemotePort":%2,"Pid":%3})")
            .arg(clientPort)
            .arg(port)
            .arg(pid));

    // The accepted end is keyed the other way round: local is the listener's port and remote the
    // client's.
    const JsonNode incoming = rowWithPorts(port, clientPort);
    EXPECT_EQ(incoming.valueText(QStringLiteral("State")), QStringLiteral("ESTABLISHED"));
    EXPECT_EQ(incoming.valueText(QStringLiteral("RemoteIp")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(incoming.valueText(QStringLiteral("Pid")), pid);
}

TEST_F(LoopbackSockets, SnapshotIsNumberedContiguouslyAndSortedByAddressesAndPorts)
{
    int port = 0;
    const int listener = listenLoopback(port);
    ASSERT_GE(listener, 0);
    // One listener plus three connect-and-accept pairs makes seven sockets of this process, hence
    // at least seven rows.
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(connectLoopback(port), 0);
        ASSERT_GE(acceptOne(listener), 0);
    }

    TNetstatTable table;
    // Updating the same table twice checks that the second snapshot is numbered from 0 again
    // instead of being added after the first.
    for (int update = 0; update < 2; ++update) {
        table.Update();
        ASSERT_GE(table.Data.count(), 7);
        auto key = [](const JsonNode &row) {
            const QString local = row.valueText(QStringLiteral("LocalIp"));
            const QString remote = row.valueText(QStringLiteral("RemoteIp"));
            return std::tuple(ntohl(inet_addr(local.toLatin1().constData())),
                              row.valueText(QStringLiteral("LocalPort")).toInt(),
                              ntohl(inet_addr(remote.toLatin1().constData())),
                              row.valueText(QStringLiteral("RemotePort")).toInt());
        };
        for (int i = 0; i < table.Data.count(); ++i) {
            const JsonNode &row = table.Data.at(i);
            EXPECT_EQ(row.name(), QString::number(i));
            QStringList names;
            for (int m = 0; m < row.count(); ++m)
                names << row.at(m).name();
            EXPECT_EQ(names.join(QLatin1Char(',')),
                      QStringLiteral("State,RemoteIp,LocalIp,LocalPort,RemotePort,Pid"));
            // Members 3, 4 and 5 are LocalPort, RemotePort and Pid, which must be numbers, not
            // strings.
            EXPECT_TRUE(row.at(3).isNumber() && row.at(4).isNumber() && row.at(5).isNumber());
            if (i > 0) {
                // Equal keys are allowed, so only a decreasing pair fails.
                EXPECT_LE(key(table.Data.at(i - 1)), key(row)) << "row " << i;
            }
        }
    }
}

TEST_F(LoopbackSockets, ClosingStatesAreNamedAndLeftOverSocketsBelongToNoProcess)
{
    int port = 0;
    const int listener = listenLoopback(port);
    ASSERT_GE(listener, 0);
    const int client = connectLoopback(port);
    ASSERT_GE(client, 0);
    const int server = acceptOne(listener);
    ASSERT_GE(server, 0);
    const int clientPort = localPort(client);
    const QString pid = QString::number(::getpid());

    // The client says it is done sending; the server has not answered yet.
    ASSERT_EQ(::shutdown(client, SHUT_WR), 0);
    // FIN-WAIT-2 needs the server's kernel to acknowledge the client's FIN, which happens without
    // the server calling anything.
    JsonNode row = waitForState(clientPort, port, QStringLiteral("FIN-WAIT-2"));
    EXPECT_EQ(row.valueText(QStringLiteral("State")), QStringLiteral("FIN-WAIT-2"));
    EXPECT_EQ(row.valueText(QStringLiteral("Pid")), pid);
    // The server end has received the FIN but not closed, hence CLOSE-WAIT under this process's
    // pid.
    row = waitForState(port, clientPort, QStringLiteral("CLOSE-WAIT"));
    EXPECT_EQ(row.valueText(QStringLiteral("State")), QStringLiteral("CLOSE-WAIT"));
    EXPECT_EQ(row.valueText(QStringLiteral("Pid")), pid);

    // Once the server closes too, the client end waits out TIME-WAIT with no owner.
    closeFd(server);
    // The test never closes the client descriptor, yet the expected row for it carries Pid 0.
    row = waitForState(clientPort, port, QStringLiteral("TIME-WAIT"));
    EXPECT_EQ(row.valueText(QStringLiteral("State")), QStringLiteral("TIME-WAIT"));
    EXPECT_EQ(row.valueText(QStringLiteral("Pid")), QStringLiteral("0"));
}

TEST_F(LoopbackSockets, Ipv6ConnectionsAreNotListed)
{
    // An IPv6 listener on a port number that no IPv4 socket holds: one of
    // this process's own IPv4 sockets on that number would be a row of it.
    int port = 0;
    // Up to twenty tries. A try whose number is taken on IPv4 leaves its IPv6 listener open and
    // tracked, so the next bind gets another number.
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        const int fd = track(::socket(AF_INET6, SOCK_STREAM, 0));
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        int v6only = 1;
        // IPV6_V6ONLY keeps the listener off IPv4, so it cannot appear in the table as an IPv4
        // row.
        if (fd < 0 || ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only) != 0 ||
            ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0) {
            // GTEST_SKIP returns from the test, so nothing after it runs on a host without IPv6
            // loopback.
            GTEST_SKIP() << "no IPv6 loopback here";
        }
        const int candidate = localPort6(fd);
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        // Binding INADDR_ANY on the candidate number succeeds only when no IPv4 socket holds that
        // number.
        v4.sin_addr.s_addr = htonl(INADDR_ANY);
        v4.sin_port = htons(quint16(candidate));
        if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&v4), sizeof v4) == 0)
            port = candidate;
        // The probe only tests the number, so it is closed at once and never tracked.
        if (probe >= 0)
            ::close(probe);
    }
    ASSERT_NE(port, 0) << "every IPv6 port tried was also an IPv4 one";
    // listenLoopback writes v4port on each success; a repeat of the IPv6 number makes the loop
    // open another listener.
    int v4port = 0;
    // The two families may hand out the same number; the check needs two.
    for (int attempt = 0; attempt < 5 && (v4port == 0 || v4port == port); ++attempt)
        ASSERT_GE(listenLoopback(v4port), 0);
    ASSERT_NE(v4port, port);

    TNetstatTable table;
    table.Update();
    const QString pid = QString::number(::getpid());
    bool sawV4 = false;
    for (int i = 0; i < table.Data.count(); ++i) {
        const JsonNode &row = table.Data.at(i);
        // Only this process's rows are checked, since other processes may hold the same number on
        // IPv4.
        if (row.valueText(QStringLiteral("Pid")) != pid)
            continue;
        EXPECT_NE(row.valueText(QStringLiteral("LocalPort")).toInt(), port);
        sawV4 = sawV4 || row.valueText(QStringLiteral("LocalPort")).toInt() == v4port;
    }
    // The IPv4 listener must appear, so the absent IPv6 port cannot come from an empty snapshot or
    // rows without this pid.
    EXPECT_TRUE(sawV4);
}

} // namespace
