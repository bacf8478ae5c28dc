#pragma once

#include "bridge/DataTypes.h"

#include <QList>
#include <QString>
#include <functional>

// What happens to a write while it waits to go to the bridge, decided here and nowhere else,
// on the typed items of the write queue:
// - A newer item for the same setting of the same thing (the same item_id and property, and
//   not one a light's and the other a group's) takes the place of the waiting one, at the end
//   of the queue.
// - Relative brightness steps add up instead, the sum kept within the ±254 the bridge takes,
//   so that no step of the user's is lost.
// - At most one write per endpoint is in flight: the writes to an endpoint leave one at a
//   time, in the order they were made. While one is in flight, a newer write to its endpoint
//   also replaces a waiting one whose every member it sets anew, so that after a stall the
//   bridge gets the newest state, not the backlog.
// - A POST creates something and a relative step adds to what is there: neither may reach the
//   bridge twice, which the client is told (isRepeatable).
namespace WritePolicy {

// Whether a write to this endpoint is in flight.
using EndpointBusy = std::function<bool(const QString &endpoint)>;

// The waiting queue after item arrives.
void enqueue(QList<ActionQueueItem> &queue, const ActionQueueItem &item, const EndpointBusy &busy);

// The index of the next item to send: the first whose endpoint has no write in flight; -1 when
// there is none.
qsizetype nextToSend(const QList<ActionQueueItem> &queue, const EndpointBusy &busy);

bool isRelativeStep(const ActionQueueItem &item);

// Whether the bridge may receive the write twice without harm: a PUT of absolute values.
bool isRepeatable(const ActionQueueItem &item);

// Whether newer's change makes older's wholly again (both bodies of one endpoint): every member
// older sets, newer sets too. A transition time belongs to the change it came with; an absolute
// brightness overrides a step; a scene is made again only by itself.
bool covers(const WriteBody &newer, const WriteBody &older);

} // namespace WritePolicy
