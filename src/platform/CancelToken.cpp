/*
 * Shares one State between every copy of a token and every live Subscription: a mutex guards the
 * cancelled flag and a map of callbacks keyed by rising ids. cancel() sets the flag once, then
 * runs and clears the callbacks under the lock before waking waiters. A Subscription erases its
 * callback under that same lock, which is why releasing one waits for a callback that is already
 * running.
 */
#include "platform/CancelToken.h"

#include <condition_variable>
#include <map>
#include <mutex>

struct CancelToken::Subscription::State
{
    std::mutex mutex;
    std::condition_variable cancelled;
    bool isCancelled = false;
    // Ids start at 1, so an id of 0 marks a Subscription that holds no callback.
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

CancelToken::CancelToken()
    : d(std::make_shared<Subscription::State>())
{
}

void CancelToken::cancel() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->isCancelled)
        return;
    d->isCancelled = true;
    // Under the lock: a Subscription that goes away waits for its callback to finish.
    for (auto &[id, fn] : d->callbacks)
        fn();
    d->callbacks.clear();
    d->cancelled.notify_all();
}

bool CancelToken::isCancelled() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->isCancelled;
}

bool CancelToken::waitFor(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // The predicate returns at once when the token is already cancelled and ignores spurious
    // wake-ups.
    return d->cancelled.wait_for(lock, timeout, [this] { return d->isCancelled; });
}

CancelToken::Subscription CancelToken::onCancel(std::function<void()> fn) const
{
    Subscription s;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->isCancelled) {
            s.m_state = d;
            s.m_id = d->nextId++;
            d->callbacks.emplace(s.m_id, std::move(fn));
            return s;
        }
    }
    // The token is already cancelled: fn runs here, outside the lock, and the returned
    // Subscription holds nothing.
    fn();
    return s;
}

CancelToken::Subscription::Subscription(Subscription &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(other.m_id)
{
    // The moved-from object has no state left, so its release() does nothing.
    other.m_id = 0;
}

CancelToken::Subscription &CancelToken::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Its own callback is dropped before it takes over the other's.
        release();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CancelToken::Subscription::~Subscription()
{
    release();
}

void CancelToken::Subscription::release()
{
    if (!m_state)
        return;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Once cancel() has cleared the map, this erase finds nothing.
        m_state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}
