#include "core/ActionQueue.h"

#include "bridge/HueBridge.h"
#include "bridge/WriteReply.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Dispatch.h"
#include "core/RepeatingTimer.h"
#include "core/WritePolicy.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kSenderIntervalMs = 300;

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

// Text from the bridge for the log, any copy of the key in it masked.
QString masked(QString text, const QString &endpoint)
{
    const QStringList pieces = endpoint.split(QLatin1Char('/'));
    if (pieces.size() >= 2 && !pieces.at(1).isEmpty()) {
        text.replace(pieces.at(1), QStringLiteral("…"));
        text.replace(QUrl::fromPercentEncoding(pieces.at(1).toUtf8()), QStringLiteral("…"));
    }
    return text;
}

BridgeRequest requestFor(const ActionQueueItem &item)
{
    return {
        item.method == WriteMethod::Post ? BridgeRequest::Method::Post : BridgeRequest::Method::Put,
        item.endpoint, encodeBodyBytes(item.body), WritePolicy::isRepeatable(item), 0};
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

void ActionQueue::addActionItem(const ActionQueueItem &item)
{
    QPointer<ActionQueue> self = this;
    UI([self, item] {
        if (!self)
            return;
        self->m_settings.setLastUserActionAt(self->m_clock.now());
        self->m_settings.modifyActionQueue([&](QList<ActionQueueItem> &queue) {
            WritePolicy::enqueue(
                queue, item, [&self](const QString &endpoint) { return self->busy(endpoint); });
        });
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
    // With nothing left that may go now the sender stops: a write waiting for its endpoint
    // starts it again when the write ahead of it completes.
    if (WritePolicy::nextToSend(
            m_settings.actionQueue(), [this](const QString &e) { return busy(e); })
        < 0)
        stop();
}

void ActionQueue::processActionQueue()
{
    const qsizetype next = WritePolicy::nextToSend(
        m_settings.actionQueue(), [this](const QString &endpoint) { return busy(endpoint); });
    if (next < 0)
        return;
    ActionQueueItem item;
    m_settings.modifyActionQueue(
        [&item, next](QList<ActionQueueItem> &queue) { item = queue.takeAt(next); });
    const QString address = m_settings.hueIP();
    m_inFlight.insert(item.endpoint);
    QPointer<ActionQueue> self = this;
    m_bridge.send(
        address, requestFor(item), [self, endpoint = item.endpoint](const BridgeResult &reply) {
            if (self)
                self->written(endpoint, reply);
        });
}

void ActionQueue::written(const QString &endpoint, const BridgeResult &reply)
{
    m_inFlight.remove(endpoint);
    if (!m_settings.actionQueue().isEmpty())
        ensureQueueProcessorIsRunning();
    // Nothing is retried; a write that did not take is said, so the debug window shows why a
    // change did not happen.
    const QString target = withoutKey(endpoint);
    if (!reply.ok) {
        // Sent but not answered: the bridge may well have taken it.
        const QString what = reply.failure == BridgeFailure::TimedOut
            ? QStringLiteral("A change may not have reached the bridge (")
            : QStringLiteral("A change could not be sent to the bridge (");
        m_settings.logger(what + target + QStringLiteral("): ") + reply.error);
        return;
    }
    // Taken, and maybe refused member by member: told once per endpoint and reason, again when
    // the reason changes or after the endpoint took a write.
    QStringList reasons;
    for (const BridgeRefusal &refusal : refusalsIn(reply.body))
        reasons << masked(refusal.description.isEmpty()
                ? QStringLiteral("error %1").arg(refusal.type)
                : refusal.description,
            endpoint);
    const QString reason = reasons.join(QStringLiteral("; "));
    if (reason.isEmpty()) {
        m_refusalTold.remove(endpoint);
        return;
    }
    if (m_refusalTold.value(endpoint) == reason)
        return;
    m_refusalTold.insert(endpoint, reason);
    m_settings.logger(
        QStringLiteral("The bridge refused a change (") + target + QStringLiteral("): ") + reason);
}
