// Runs a test and ends whatever the test leaves running: ctest starts every test through it.
//
//   reaper PROGRAM [ARGS...]
//
// It is the reaper of every process the test starts, however deep: a daemon that detaches
// itself (forks twice, or is started by a bus the test ran) comes back to it when its parent
// ends, instead of going to init where nobody would end it. Once the test has exited, what is
// still running gets a short while to end on its own (a service notices its bus is gone);
// whatever remains is named, asked to end, and killed if it ignores that, and the run fails even
// when the test passed: a test leaves no process behind.
//
// The exit status is the test's (a test killed by a signal ends this process by the same
// signal, so ctest reports it as such), or 1 when the test passed but left processes.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEndOnTheirOwn = std::chrono::seconds(5);
constexpr auto kEndWhenAsked = std::chrono::seconds(3);
constexpr auto kGiveUp = std::chrono::seconds(10);

volatile sig_atomic_t test = 0;

void forward(int signal)
{
    if (test > 0)
        kill(test, signal);
}

// This process's children that have not ended (a zombie is reaped, not listed).
std::vector<pid_t> liveChildren()
{
    std::vector<pid_t> children;
    const pid_t self = getpid();
    DIR *proc = opendir("/proc");
    if (!proc)
        return children;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), {});
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self
            && state != 'Z' && state != 'X')
            children.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

void reapEnded()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) { }
}

std::string commandLine(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

// Waits until a child ends or the time is up; SIGCHLD is blocked, so none is missed.
void waitForAChild(std::chrono::milliseconds limit)
{
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const timespec wait {0, static_cast<long>(limit.count()) * 1'000'000L};
    sigtimedwait(&child, nullptr, &wait);
}

// Ends what is left once the test has exited; how many processes were left behind.
int endWhatIsLeft(const char *name)
{
    const auto start = Clock::now();
    std::set<pid_t> named;
    for (;;) {
        reapEnded();
        const std::vector<pid_t> left = liveChildren();
        if (left.empty())
            break;
        const auto waited = Clock::now() - start;
        if (waited >= kEndOnTheirOwn) {
            for (const pid_t pid : left) {
                if (named.insert(pid).second) {
                    std::fprintf(stderr, "reaper: %s left a process behind: %d %s\n", name, pid,
                        commandLine(pid).c_str());
                    kill(pid, SIGTERM);
                }
                if (waited >= kEndOnTheirOwn + kEndWhenAsked)
                    kill(pid, SIGKILL);
            }
        }
        if (waited >= kEndOnTheirOwn + kGiveUp) {
            std::fprintf(stderr, "reaper: %zu processes would not end\n", left.size());
            break;
        }
        waitForAChild(std::chrono::milliseconds(100));
    }
    return static_cast<int>(named.size());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: reaper PROGRAM [ARGS...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("reaper: cannot become a reaper");
        return 2;
    }
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);

    const pid_t self = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("reaper: fork");
        return 2;
    }
    if (pid == 0) {
        sigprocmask(SIG_UNBLOCK, &child, nullptr);
        // Killed outright (a ctest time-out), this process takes the test with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self)
            _exit(1);
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "reaper: cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }
    test = pid;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        std::signal(signal, forward);

    // Reaps on the way whatever comes back to this process while the test runs.
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR) {
            std::perror("reaper: waitpid");
            return 2;
        }
    }
    test = 0;

    const int left = endWhatIsLeft(argv[1]);
    if (WIFSIGNALED(status)) {
        std::fflush(stderr);
        std::signal(WTERMSIG(status), SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        prctl(PR_SET_DUMPABLE, 0); // the test has dumped its core already, if it may
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return code != 0 ? code : (left > 0 ? 1 : 0);
}
