/*
 * Forks a child that drops to user and group 65534, listens on a dual-stack TCP port and reports
 * each event as one byte on a pipe: L once listening, E on failure, C per accepted connection, R
 * per connection that sent data within 2 s. The parent waits up to 10 s for the first byte. The
 * counters grow only when connections() or requests() drain the non-blocking pipe. The destructor
 * kills and reaps the child.
 */
#include "ForeignListener.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

// The child's life: only system calls between fork and exit.
[[noreturn]] void serve(int port, int report)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto say = [report](char c) { (void)!::write(report, &c, 1); };
    // The group goes first: once the user id is dropped, setgid is no longer allowed.
    if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
        say('E');
        ::_exit(1);
    }
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // V6ONLY off lets the IPv6 socket take IPv4 connections too.
    const int no = 0, yes = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(uint16_t(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        say('E');
        ::_exit(1);
    }
    say('L');
    for (;;) {
        const int connection = ::accept(fd, nullptr, nullptr);
        if (connection < 0)
            continue;
        say('C');
        char buffer[512];
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, 2000) == 1 && ::read(connection, buffer, sizeof buffer) > 0)
            say('R');
        ::close(connection);
    }
}

} // namespace

ForeignListener::ForeignListener(int port)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ends[0]);
        serve(port, ends[1]);
    }
    ::close(ends[1]);
    m_report = ends[0];
    if (m_pid < 0)
        return;
    pollfd p{m_report, POLLIN, 0};
    char first = 0;
    // Only L counts as started; E, a timeout or a closed pipe leave started() false.
    m_started = ::poll(&p, 1, 10000) == 1 && ::read(m_report, &first, 1) == 1 && first == 'L';
    ::fcntl(m_report, F_SETFL, O_NONBLOCK);
}

ForeignListener::~ForeignListener()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_report >= 0)
        ::close(m_report);
}

void ForeignListener::collect()
{
    char buffer[64];
    ssize_t n;
    // The pipe is non-blocking, so the loop ends once it is empty; a dead child closes its end and
    // read returns 0.
    while ((n = ::read(m_report, buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; ++i) {
            m_connections += buffer[i] == 'C';
            m_requests += buffer[i] == 'R';
        }
}

int ForeignListener::connections()
{
    collect();
    return m_connections;
}

int ForeignListener::requests()
{
    collect();
    return m_requests;
}
