#pragma once

#include <sys/types.h>

// A TCP listener of another user on [::]:port (IPv4 too, so every loopback
// address reaches it): a child process that takes user id 65534 before it
// makes its socket, as another local user's program would. Only root may
// start one; started() says whether it runs.
class ForeignListener
{
public:
    explicit ForeignListener(int port);
    ~ForeignListener();
    ForeignListener(const ForeignListener &) = delete;
    ForeignListener &operator=(const ForeignListener &) = delete;

    bool started() const { return m_started; }
    // Connections it accepted so far, and requests it read bytes of.
    int connections();
    int requests();

private:
    void collect();
    pid_t m_pid = -1;
    int m_report = -1;
    bool m_started = false;
    int m_connections = 0;
    int m_requests = 0;
};
