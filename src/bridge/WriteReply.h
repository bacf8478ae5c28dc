#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A member of a write the bridge refused. The bridge answers a write with status 200 and a list
// with one entry per member: {"success":{...}} for each it set, {"error":{...}} for each it
// refused, for instance [{"error":{"type":7,"address":"/lights/1/state/bri","description":
// "invalid value, 300 , for parameter, bri"}}].
struct BridgeRefusal
{
    qint64 type = 0;
    QString address;
    QString description;

    friend bool operator==(const BridgeRefusal &, const BridgeRefusal &) = default;
};

// The refusals in a write's answer, in order: none when it has none, or when it is not such a
// list. Members of the wrong type read as empty.
QList<BridgeRefusal> refusalsIn(const QByteArray &reply);
