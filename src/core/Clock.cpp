#include "core/Clock.h"

namespace {
class SystemClock final : public Clock
{
public:
    // In UTC: "now" is only ever compared with other instants, and local time would have the
    // C library look at the time-zone file on every poll.
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
} // namespace

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}
