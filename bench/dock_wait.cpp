// Part of bench/startup.sh: starts a tray application and tells how long it took until its
// icon docked, that is until a window of the application's instance name sits inside the tray
// host's window.
//
//   dock_wait TRAY_WINDOW_ID INSTANCE_NAME COMMAND [ARGUMENT...]
//
// Prints "MILLISECONDS PID" on standard output once the icon has docked, then waits for the
// command to end (the caller ends it) and exits 0. The command writes to standard error. When
// no icon docks within 30 s, the command is killed and the exit status is 1.
//
// Timed from here, one X connection and a tree query every half millisecond: a shell loop
// that starts a process per look would take the processor from the start it measures, see the
// icon late and add its own start to every figure.

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

bool isNamed(xcb_connection_t *c, xcb_window_t window, const std::string &instance)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
        &std::free);
    if (!reply)
        return false;
    const auto *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
    const auto length = size_t(xcb_get_property_value_length(reply.get()));
    // WM_CLASS is the instance name, a zero byte, the class name, a zero byte.
    return strnlen(value, length) == instance.size()
        && std::memcmp(value, instance.data(), instance.size()) == 0;
}

bool contains(xcb_connection_t *c, xcb_window_t window, const std::string &instance)
{
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i)
        if (isNamed(c, children[i], instance) || contains(c, children[i], instance))
            return true;
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fputs("usage: dock_wait TRAY_WINDOW_ID INSTANCE_NAME COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    const auto tray = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const std::string instance = argv[2];
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    bool docked = false;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (contains(c, tray, instance)) {
            docked = true;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child)
            return 1; // ended without ever docking
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    xcb_disconnect(c);
    if (!docked) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%.0f %d\n", ms, int(child));
    std::fflush(stdout);
    waitpid(child, nullptr, 0);
    return 0;
}
