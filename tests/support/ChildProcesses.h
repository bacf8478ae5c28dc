#pragma once

// The programs a test runs a session of its own with (an X server, a session bus, a window
// manager, a tray host, a compositor). Each child dies with the test process, even when it is
// killed, and stop() ends them in the reverse order of their start.

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ChildProcesses final
{
public:
    ChildProcesses() = default;
    ChildProcesses(const ChildProcesses &) = delete;
    ChildProcesses &operator=(const ChildProcesses &) = delete;
    ~ChildProcesses() { stop(); }

    // Starts args[0] (looked up on PATH). keepFd stays open in the child; its output goes to
    // log (appended), or nowhere when log is empty.
    pid_t start(const std::vector<std::string> &args, int keepFd = -1, const std::string &log = {})
    {
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid != 0) {
            if (pid > 0)
                m_pids.push_back(pid);
            return pid;
        }
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        const int devnull = open("/dev/null", O_RDWR);
        const int out
            = log.empty() ? devnull : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(devnull, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    // Xvfb on a free display, which it reports itself; the display's number, or empty when it
    // did not start. It must not reset when its last client leaves: a probe that came and went
    // would make the next client fail to connect.
    std::string startXvfb(const std::string &screen)
    {
        return startReporting([&screen](const std::string &fd) {
            return std::vector<std::string> {
                "Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        });
    }

    // A session bus of the test's own; its address, or empty when it did not start.
    std::string startSessionBus()
    {
        return startReporting([](const std::string &fd) {
            return std::vector<std::string> {
                "dbus-daemon", "--session", "--nofork", "--print-address=" + fd};
        });
    }

    void stop()
    {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
            kill(*it, SIGTERM);
            waitpid(*it, nullptr, 0);
        }
        m_pids.clear();
    }

private:
    // Starts a program that writes one line (its display, its address) to the descriptor it is
    // given, and returns that line.
    template<typename Args> std::string startReporting(Args argsFor)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        start(argsFor(std::to_string(fds[1])), fds[1]);
        close(fds[1]);
        std::string line;
        for (char c; true; line += c) {
            pollfd p {fds[0], POLLIN, 0};
            if (poll(&p, 1, kReportWaitMs) <= 0 || read(fds[0], &c, 1) != 1) {
                line.clear(); // no whole line: it did not start
                break;
            }
            if (c == '\n')
                break;
        }
        close(fds[0]);
        return line;
    }

    static constexpr int kReportWaitMs = 20000;
    std::vector<pid_t> m_pids;
};
