#pragma once

// The programs a test runs a session of its own with (an X server, a session bus, a window
// manager, a tray host, a compositor). Each child dies with the test process, even when it is
// killed, and stop() ends them in the reverse order of their start, each with whatever it
// started itself.

#include "SessionBusConfig.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

    // Starts args[0] (looked up on PATH) as the leader of a process group of its own, so that
    // stop() reaches what it starts too. keepFd stays open in the child; its output goes to
    // log (appended), or nowhere when log is empty.
    pid_t start(const std::vector<std::string> &args, int keepFd = -1, const std::string &log = {})
    {
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid != 0) {
            if (pid > 0) {
                setpgid(pid, pid); // as the child does: whichever runs first
                m_pids.push_back(pid);
            }
            return pid;
        }
        setpgid(0, 0);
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

    // A session bus of the test's own that activates only the services of the given service
    // files (none of the machine's); its address, or empty when it did not start.
    std::string startSessionBus(const std::vector<std::filesystem::path> &services = {})
    {
        std::string pattern
            = (std::filesystem::temp_directory_path() / "lanterly-bus-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return {};
        m_dirs.emplace_back(pattern);
        const std::string config
            = SessionBusConfig::write(pattern, "unix:dir=" + pattern, services);
        if (config.empty())
            return {};
        return startReporting([&config](const std::string &fd) {
            return std::vector<std::string> {"dbus-daemon", "--config-file=" + config, "--nofork",
                "--nosyslog", "--print-address=" + fd};
        });
    }

    // Asks each child's process group to end, and kills what is left of it after a short while
    // (a program may ignore the request).
    void stop()
    {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
            kill(-*it, SIGTERM);
            kill(*it, SIGTERM);
            if (!exitsWithin(*it, kStopWaitMs))
                kill(*it, SIGKILL);
            // While the leader is not reaped, its group's number is nobody else's.
            siginfo_t ended {};
            if (waitid(P_PID, *it, &ended, WEXITED | WNOWAIT) == 0)
                kill(-*it, SIGKILL);
            waitpid(*it, nullptr, 0);
        }
        m_pids.clear();
        for (const std::filesystem::path &dir : m_dirs) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
        m_dirs.clear();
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

    // Whether the child pid has ended (not reaped) within ms.
    static bool exitsWithin(pid_t pid, int ms)
    {
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            pollfd p {pidfd, POLLIN, 0};
            int ready = 0;
            while ((ready = poll(&p, 1, ms)) < 0 && errno == EINTR) { }
            close(pidfd);
            return ready > 0;
        }
        for (int waited = 0; waited < ms; waited += 10) {
            siginfo_t info {};
            if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
                return true;
            usleep(10 * 1000);
        }
        return false;
    }

    static constexpr int kReportWaitMs = 20000;
    static constexpr int kStopWaitMs = 3000;
    std::vector<pid_t> m_pids;
    std::vector<std::filesystem::path> m_dirs;
};
