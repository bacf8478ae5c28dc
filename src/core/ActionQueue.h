#pragma once

#include "bridge/DataTypes.h"

#include <QHash>
#include <QObject>
#include <QSet>

class AppSettings;
class Clock;
class HueBridge;
class QTimer;
class RepeatingTimer;
struct BridgeResult;

// The write path: every bridge write waits in AppSettings::actionQueue and a 0.3 s sender
// takes at most one per tick, by the rules of WritePolicy (what replaces what, steps that add
// up, one write per endpoint in flight). Nothing is retried; a write the bridge never took, or
// took and refused, is said in the in-app log.
class ActionQueue final : public QObject
{
    Q_OBJECT
public:
    ActionQueue(
        AppSettings &settings, HueBridge &bridge, const Clock &clock, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ActionQueue)

    // Stamps the user action, then (on a later turn of the GUI thread) merges or supersedes
    // and appends; the sender runs once the append is done.
    void addActionItem(const ActionQueueItem &item);
    void ensureQueueProcessorIsRunning();
    void processActionQueue();
    void actionQueueProcessorTick(); // one tick of the sender (the timer calls it)
    QTimer *actionQueueProcessor() const; // null while the sender is stopped
    void stop(); // waiting items stay for the next start

private:
    bool busy(const QString &endpoint) const { return m_inFlight.contains(endpoint); }
    void written(const QString &endpoint, const BridgeResult &reply);

    AppSettings &m_settings;
    HueBridge &m_bridge;
    const Clock &m_clock;
    RepeatingTimer *m_timer;
    QSet<QString> m_inFlight; // endpoints with a write on its way
    QHash<QString, QString> m_refusalTold; // endpoint: the refusal last told of it
};
