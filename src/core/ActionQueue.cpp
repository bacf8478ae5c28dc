#include "core/ActionQueue.h"

#include "bridge/HueBridge.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Dispatch.h"
#include "core/RepeatingTimer.h"
#include "core/RequestBuilders.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kSenderIntervalMs = 300;
const QString kRelativeBrightness = QStringLiteral("brightness_increase");

bool supersedes(const ActionQueueItem &item, const ActionQueueItem &waiting)
{
    const bool kindsClash = (waiting.is_light_update && item.is_group_update)
        || (waiting.is_group_update && item.is_light_update);
    return waiting.item_id == item.item_id && waiting.property == item.property && !kindsClash;
}

std::optional<HueGroupBrightnessIncrease> decodeStep(const QString &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body.toUtf8()).object();
    const QJsonValue step = o.value(QLatin1String("bri_inc"));
    if (!step.isDouble())
        return std::nullopt;
    return HueGroupBrightnessIncrease {step.toInteger(),
        o.value(QLatin1String("transitiontime")).toInteger(1),
        o.value(QLatin1String("on")).toBool(true)};
}

// The step of waiting plus the step of newer, with the newer item's other members.
std::optional<QString> sumOfSteps(const ActionQueueItem &waiting, const ActionQueueItem &newer)
{
    const auto a = decodeStep(waiting.body);
    const auto b = decodeStep(newer.body);
    if (!a || !b)
        return std::nullopt;
    // Each step is clamped first, so the sum cannot overflow; the bridge refuses a sum beyond
    // its range as a whole.
    const qint64 sum
        = clampedRelativeStep(clampedRelativeStep(a->bri_inc) + clampedRelativeStep(b->bri_inc));
    return encodeBody(HueGroupBrightnessIncrease {sum, b->transitiontime, b->on});
}

// The endpoint without "api/<key>/", for the log: the key never goes there.
QString withoutKey(const QString &endpoint)
{
    QString path = endpoint;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QStringList pieces = path.split(QLatin1Char('/'));
    if (pieces.size() >= 2 && pieces.at(0) == QLatin1String("api"))
        return pieces.mid(2).join(QLatin1Char('/'));
    return QStringLiteral("(unnamed)");
}

} // namespace

ActionQueue::ActionQueue(
    AppSettings &settings, HueBridge &bridge, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_bridge(bridge)
    , m_clock(clock)
    , m_timer(new RepeatingTimer(
          kSenderIntervalMs, [this] { actionQueueProcessorTick(); }, this))
{
}

void ActionQueue::enqueue(QList<ActionQueueItem> &queue, const ActionQueueItem &item)
{
    ActionQueueItem arriving = item;
    if (item.property == kRelativeBrightness) {
        // Steps add up: replacing a waiting step by the newer one would lose the first.
        for (const ActionQueueItem &waiting : std::as_const(queue)) {
            if (!supersedes(item, waiting))
                continue;
            if (const std::optional<QString> body = sumOfSteps(waiting, arriving))
                arriving.body = *body;
        }
    }
    queue.removeIf([&item](const ActionQueueItem &waiting) { return supersedes(item, waiting); });
    queue.append(arriving);
}

void ActionQueue::addActionItem(const ActionQueueItem &item)
{
    QPointer<ActionQueue> self = this;
    UI([self, item] {
        if (!self)
            return;
        self->m_settings.setLastUserActionAt(self->m_clock.now());
        self->m_settings.modifyActionQueue(
            [&item](QList<ActionQueueItem> &queue) { enqueue(queue, item); });
        // A tick may have emptied the queue and stopped the sender since the call above;
        // the item must never wait without a running sender.
        self->ensureQueueProcessorIsRunning();
    });
    ensureQueueProcessorIsRunning();
}

void ActionQueue::ensureQueueProcessorIsRunning()
{
    m_timer->ensureRunning();
}

QTimer *ActionQueue::actionQueueProcessor() const
{
    return m_timer->live();
}

void ActionQueue::stop()
{
    m_timer->stop();
}

void ActionQueue::actionQueueProcessorTick()
{
    processActionQueue();
    if (m_settings.actionQueue().isEmpty())
        stop();
}

void ActionQueue::processActionQueue()
{
    if (m_settings.actionQueue().isEmpty())
        return;
    ActionQueueItem item;
    m_settings.modifyActionQueue(
        [&item](QList<ActionQueueItem> &queue) { item = queue.takeFirst(); });
    const QString address = m_settings.hueIP();
    // Nothing is retried; a write that did not arrive is said once, so the debug window shows
    // why a change did not take.
    QPointer<ActionQueue> self = this;
    const QString target = withoutKey(item.endpoint);
    const auto reportFailure = [self, target](const BridgeResult &reply) {
        // A write a newer one to the same target replaced is carried by that one.
        if (reply.ok || !self || reply.failure == BridgeFailure::Superseded)
            return;
        // Sent but not answered: the bridge may well have taken it.
        const QString what = reply.failure == BridgeFailure::TimedOut
            ? QStringLiteral("A change may not have reached the bridge (")
            : QStringLiteral("A change could not be sent to the bridge (");
        self->m_settings.logger(what + target + QStringLiteral("): ") + reply.error);
    };
    if (item.endpoint.contains(QLatin1String("/schedules")))
        m_bridge.postString(address, item.endpoint, item.body, reportFailure);
    else
        m_bridge.putString(address, item.endpoint, item.body, reportFailure);
}
