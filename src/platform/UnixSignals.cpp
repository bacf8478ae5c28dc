/*
 * Forwards process signals to the Qt event loop through a self-pipe. The constructor claims the
 * single global write end, installs forwardSignal for each requested number and keeps the earlier
 * actions. forwardSignal writes one byte per signal, and readPipe, driven by a socket notifier,
 * emits received() for each byte. The destructor restores the old actions in reverse order, then
 * releases the pipe.
 */
#include "platform/UnixSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the active object's pipe; -1 while none is active. Lock-free, so the handler
// may read it.
std::atomic<int> g_writeFd {-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void forwardSignal(int signalNumber)
{
    // write() may change errno, and the interrupted code must find its own value afterwards.
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        // Only the low byte of the number survives; the standard signal numbers fit in it.
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe drops the byte: the signals already in it will quit all the same.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QList<int> UnixSignals::quitSignals()
{
    return {SIGTERM, SIGINT, SIGHUP};
}

UnixSignals::UnixSignals(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    int expected = -1;
    // The exchange succeeds only while no other object holds the pipe, so two live objects never
    // both route signals.
    if (!g_writeFd.compare_exchange_strong(expected, fds[1], std::memory_order_acq_rel)) {
        ::close(fds[0]);
        ::close(fds[1]);
        return; // another object is active
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::readPipe);

    for (const int number : signalNumbers) {
        struct sigaction action
        {
        };
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        // Restarting interrupted system calls keeps reads and writes elsewhere in the program from
        // failing with EINTR.
        action.sa_flags = SA_RESTART;
        struct sigaction previous
        {
        };
        if (::sigaction(number, &action, &previous) == 0)
            m_previous.emplace_back(number, previous);
    }
}

UnixSignals::~UnixSignals()
{
    for (auto it = m_previous.rbegin(); it != m_previous.rend(); ++it)
        ::sigaction(it->first, &it->second, nullptr);
    if (m_writeFd < 0)
        return;
    g_writeFd.store(-1, std::memory_order_release);
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void UnixSignals::readPipe()
{
    unsigned char buffer[64];
    // The non-blocking read drains the pipe until it returns 0 or -1 (EAGAIN once empty), so a
    // single activation handles a whole burst.
    for (;;) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            emit received(int(buffer[i]));
    }
}
