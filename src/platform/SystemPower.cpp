/*
 * Turns the login manager's PrepareForSleep signal into the Qt signals aboutToSleep and resumed.
 * Both constructors go through subscribe(), which reports a missing bus or a failed match on the
 * console and leaves m_listening false. The second constructor opens a named private connection to
 * the given address. The destructor closes that connection, or, on the shared system bus, removes
 * only this object's match.
 */
#include "platform/SystemPower.h"
#include "platform/SystemLog.h"

#include <QDBusConnection>
#include <QDBusError>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

bool subscribe(QDBusConnection bus, QObject *receiver)
{
    if (!bus.isConnected()) {
        consoleLine(QStringLiteral("No system bus: sleep and wake of the system are not observed (")
            + bus.lastError().message() + QStringLiteral(")."));
        return false;
    }
    // Naming the service makes the bus deliver only signals sent by the name's owner.
    if (!bus.connect(
            kService, kPath, kInterface, kSignal, receiver, SLOT(onPrepareForSleep(bool)))) {
        consoleLine(QStringLiteral("Cannot observe sleep and wake of the system: ")
            + bus.lastError().message());
        return false;
    }
    return true;
}

} // namespace

SystemPower::SystemPower(QObject *parent)
    : QObject(parent)
{
    m_listening = subscribe(QDBusConnection::systemBus(), this);
}

SystemPower::SystemPower(const QString &busAddress, QObject *parent)
    : QObject(parent)
    , m_connectionName(
          QStringLiteral("lanterly-power-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
    m_listening = subscribe(QDBusConnection::connectToBus(busAddress, m_connectionName), this);
}

SystemPower::~SystemPower()
{
    if (m_connectionName.isEmpty()) {
        // Only a match that was made is removed; the shared system bus itself stays open for other
        // users.
        if (m_listening)
            QDBusConnection::systemBus().disconnect(
                kService, kPath, kInterface, kSignal, this, SLOT(onPrepareForSleep(bool)));
    } else {
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

void SystemPower::onPrepareForSleep(bool start)
{
    if (start)
        emit aboutToSleep();
    else
        emit resumed();
}
