#pragma once

#include "platform/Net.h"
#include "sys/Json.h"

#include <QString>
#include <vector>

// Name of a TCP state value as MIB_TCP_STATE numbers them (1..12);
// "UNKNOWN" for any other value.
QString TcpStateName(quint32 state);
// Port of a port field that carries it in network byte order in its low 16
// bits: those two bytes exchanged; the upper 16 bits do not count.
int TcpPortFromField(quint32 field);
// Dotted-decimal text of an IPv4 address held in network byte order.
QString Ipv4AddressText(quint32 networkOrderAddress);
// Replaces the members of data with one member per row, named "0", "1", …,
// each {"State","RemoteIp","LocalIp","LocalPort","RemotePort","Pid"}.
void FillConnectionRows(JsonNode &data, const std::vector<platform::TcpRow> &rows);

// A snapshot of the machine's IPv4 TCP connections with their owning process
// ids, kept as a JSON object for the process tab.
class TNetstatTable
{
public:
    TNetstatTable();
    ~TNetstatTable();
    TNetstatTable(const TNetstatTable &) = delete;
    TNetstatTable &operator=(const TNetstatTable &) = delete;

    // Replaces Data with a fresh snapshot; Data is left empty when the
    // system table cannot be read.
    void Update();

    JsonNode Data;
};
