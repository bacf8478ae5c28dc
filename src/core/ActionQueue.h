#pragma once

#include "bridge/DataTypes.h"

#include <QObject>

class AppSettings;
class Clock;
class HueBridge;
class QTimer;
class RepeatingTimer;

// The write path: every bridge write waits in AppSettings::actionQueue and a 0.3 s sender
// takes at most one per tick. A newer absolute item for the same target and property
// supersedes a waiting one; a newer relative brightness step adds its step to the waiting one,
// so no step of the user's is lost. A write the bridge never took is said in the in-app log.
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

    // The waiting queue after item arrives: what it supersedes goes, a relative step is added
    // to the waiting step of the same target, and the item (or the sum) joins at the end.
    static void enqueue(QList<ActionQueueItem> &queue, const ActionQueueItem &item);

private:
    AppSettings &m_settings;
    HueBridge &m_bridge;
    const Clock &m_clock;
    RepeatingTimer *m_timer;
};
