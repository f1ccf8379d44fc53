/*
 * Turns the system's IPv4 TCP table into a JSON object. Update reads the rows through
 * platform::readTcpTable, and FillConnectionRows writes one member per row, using the three
 * helpers to name the state and decode the ports and addresses.
 */
#include "net/NetstatTable.h"

#include <array>
#include <cstring>

QString TcpStateName(quint32 state)
{
    // The trailing blank of "SYN-SENT " belongs to the name the list has always shown.
    static const std::array<const char *, 12> names = {
        "CLOSED",     "LISTEN",     "SYN-SENT ", "SYN-RECEIVED", "ESTABLISHED", "FIN-WAIT-1",
        "FIN-WAIT-2", "CLOSE-WAIT", "CLOSING",   "LAST-ACK",     "TIME-WAIT",   "delete TCB"};
    // States are numbered from 1, so state 5 reads names[4], "ESTABLISHED"; 0 and anything above
    // 12 give UNKNOWN.
    if (state < 1 || state > names.size())
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(names[state - 1]);
}

int TcpPortFromField(quint32 field)
{
    // Swaps the two low bytes: a field of 0x901A gives 0x1A90, which is 6800.
    return int(((field & 0xFFu) << 8) | ((field >> 8) & 0xFFu));
}

QString Ipv4AddressText(quint32 networkOrderAddress)
{
    unsigned char bytes[4];
    // Copying keeps the bytes' order in memory, so the first octet in network order is printed
    // first on any host.
    std::memcpy(bytes, &networkOrderAddress, sizeof bytes);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

void FillConnectionRows(JsonNode &data, const std::vector<platform::TcpRow> &rows)
{
    data.setObject();
    for (size_t i = 0; i < rows.size(); ++i) {
        const platform::TcpRow &row = rows[i];
        JsonNode &member = data.add(QString::number(i));
        member.setObject();
        member.addString(QStringLiteral("State"), TcpStateName(row.state));
        member.addString(QStringLiteral("RemoteIp"), Ipv4AddressText(row.remoteAddr));
        member.addString(QStringLiteral("LocalIp"), Ipv4AddressText(row.localAddr));
        member.addInt(QStringLiteral("LocalPort"), TcpPortFromField(row.localPort));
        member.addInt(QStringLiteral("RemotePort"), TcpPortFromField(row.remotePort));
        member.addInt(QStringLiteral("Pid"), row.owningPid);
    }
}

TNetstatTable::TNetstatTable()
{
    Data.setObject();
}

TNetstatTable::~TNetstatTable() = default;

void TNetstatTable::Update()
{
    // Clearing before the read means a failed read leaves an empty object, not the previous
    // snapshot.
    Data.setObject();
    std::vector<platform::TcpRow> rows;
    if (!platform::readTcpTable(rows))
        return;
    FillConnectionRows(Data, rows);
}
