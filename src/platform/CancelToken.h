#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// A request to stop, raised on one thread and seen by work on others (quit cancels discovery,
// Detect and the debug script this way). Copies share one flag; a default-made token is a
// fresh, uncancelled one. Waits on the token end at once when it is cancelled, so work that
// sleeps between steps leaves without waiting out its sleep.
class CancelToken final
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // Sleeps for up to timeout; true when it ended because the token was cancelled.
    bool waitFor(std::chrono::milliseconds timeout) const;

    // While a Subscription lives, fn is called once when the token is cancelled, on the
    // cancelling thread (at once, on this thread, when it already is). fn must be quick and must
    // not use this token. Once the Subscription is gone, fn neither runs nor is running.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        ~Subscription();
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

    private:
        friend class CancelToken;
        void release();
        struct State;
        std::shared_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };
    [[nodiscard]] Subscription onCancel(std::function<void()> fn) const;

private:
    std::shared_ptr<Subscription::State> d;
};
