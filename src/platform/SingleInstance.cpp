#include "platform/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QMetaMethod>

namespace {

const QString kShowPanel = QStringLiteral("ShowPanel");

} // namespace

// What the running instance offers on the bus: one method that opens its panel.
class SingleInstanceAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.lanterly.Lanterly")

public:
    explicit SingleInstanceAdaptor(SingleInstance *owner)
        : QDBusAbstractAdaptor(owner)
        , m_owner(owner)
    {
    }

public slots:
    void ShowPanel() { m_owner->requestShowPanel(); }

private:
    SingleInstance *m_owner;
};

SingleInstance::SingleInstance(QString serviceName, QObject *parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
{
    new SingleInstanceAdaptor(this);
}

SingleInstance::SingleInstance(QString serviceName, const QString &busAddress, QObject *parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_connectionName(
          QStringLiteral("lanterly-instance-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
    new SingleInstanceAdaptor(this);
    QDBusConnection::connectToBus(busAddress, m_connectionName);
}

SingleInstance::~SingleInstance()
{
    if (!m_connectionName.isEmpty()) {
        // Closing our own connection gives the name back.
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath());
    bus.unregisterService(m_serviceName);
}

void SingleInstance::requestShowPanel()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::showPanelRequested)))
        emit showPanelRequested();
    else
        m_showPanelPending = true;
}

void SingleInstance::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&SingleInstance::showPanelRequested))
        return;
    if (m_showPanelPending.exchange(false))
        QMetaObject::invokeMethod(this, &SingleInstance::showPanelRequested, Qt::QueuedConnection);
}

QString SingleInstance::interfaceName()
{
    return QStringLiteral("org.lanterly.Lanterly");
}

QString SingleInstance::objectPath() const
{
    QString path = m_serviceName;
    for (QChar &c : path) {
        if (c == QLatin1Char('.'))
            c = QLatin1Char('/');
        else if (!c.isLetterOrNumber() || c.unicode() > 127)
            c = QLatin1Char('_');
    }
    return QLatin1Char('/') + path;
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds timeout)
{
    QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                                     : QDBusConnection(m_connectionName);
    // No session bus (a bare X session, a container): nobody to ask, nothing to worry about.
    if (!bus.isConnected() || !bus.interface())
        return {};

    // The object exists before the name does, so a launch that finds the name can call it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return {Role::Primary,
            QStringLiteral("Lanterly cannot tell whether it already runs: %1.")
                .arg(bus.lastError().message())};

    // Asked directly, with the same bound as the hand-over: the library's own request would
    // wait up to 25 s for a bus that does not answer, before any window exists.
    constexpr uint doNotQueue = 0x4;
    constexpr uint primaryOwner = 1, alreadyOwner = 4;
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("RequestName"));
    request << m_serviceName << doNotQueue;
    const QDBusMessage reply = bus.call(request, QDBus::Block, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        bus.unregisterObject(objectPath());
        return {Role::Primary,
            QStringLiteral("Lanterly cannot tell whether it already runs: %1.")
                .arg(reply.errorMessage())};
    }
    const uint answer = reply.arguments().constFirst().toUInt();
    if (answer == primaryOwner || answer == alreadyOwner) {
        m_registered = true;
        return {};
    }
    bus.unregisterObject(objectPath());

    // The other instance may still be starting; it answers once its event loop runs. The UI
    // of this process does not exist yet, so waiting here blocks nobody.
    const QDBusMessage call
        = QDBusMessage::createMethodCall(m_serviceName, objectPath(), interfaceName(), kShowPanel);
    const QDBusMessage handedOver = bus.call(call, QDBus::Block, int(timeout.count()));
    if (handedOver.type() == QDBusMessage::ReplyMessage)
        return {
            Role::HandedOver, QStringLiteral("Lanterly is already running; its panel was opened.")};
    return {Role::NoAnswer,
        QStringLiteral("Lanterly is already running but did not answer (%1). Quit it before "
                       "starting Lanterly again.")
            .arg(handedOver.errorMessage())};
}

#include "SingleInstance.moc"
