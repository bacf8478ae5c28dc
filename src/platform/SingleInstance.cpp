/*
 * Keeps one instance per session on D-Bus. claim exports this object, then asks the bus for the
 * service name without queueing. If another process owns the name, it calls that owner's ShowPanel
 * and reports how it answered. The outcome always reaches done from the event loop, never from
 * inside claim. SingleInstanceAdaptor turns incoming ShowPanel and PerformAction calls into
 * showPanelRequested and actionRequested. requestAction is the command-line side: it calls
 * PerformAction on a running instance and maps the reply to an exit status and text. bus() picks
 * either the session bus or this object's private named connection.
 */
#include "platform/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaMethod>

namespace {

const QString kShowPanel = QStringLiteral("ShowPanel");
const QString kPerformAction = QStringLiteral("PerformAction");
const QString kUnknownAction = QStringLiteral("org.lanterly.Lanterly.Error.UnknownAction");

// Dots become slashes, and any character that is not an ASCII letter or digit becomes an
// underscore. Example: "my-app.x" gives "/my_app/x".
QString objectPathOf(const QString &serviceName)
{
    QString path = serviceName;
    for (QChar &c : path) {
        if (c == QLatin1Char('.'))
            c = QLatin1Char('/');
        else if (!c.isLetterOrNumber() || c.unicode() > 127)
            c = QLatin1Char('_');
    }
    return QLatin1Char('/') + path;
}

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
    // The message parameter gives access to the incoming call. setDelayedReply stops Qt from
    // sending its own empty reply, so the caller gets only the UnknownAction error, which
    // requestAction maps to exit status 2. A known name gets Qt's automatic empty reply.
    void PerformAction(const QString &name, const QDBusMessage &message)
    {
        if (!m_owner->m_actionNames.contains(name)) {
            message.setDelayedReply(true);
            m_owner->bus().send(message.createErrorReply(
                kUnknownAction, QStringLiteral("There is no action \"%1\".").arg(name)));
            return;
        }
        emit m_owner->actionRequested(name);
    }

private:
    SingleInstance *m_owner;
};

SingleInstance::SingleInstance(QString serviceName, QObject *parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
{
    // Parented to this object, so registerObject with ExportAdaptors exports it together with the
    // object.
    new SingleInstanceAdaptor(this);
}

// The connection name includes this object's address, so two instances in one process open
// separate connections.
SingleInstance::SingleInstance(QString serviceName, const QString &busAddress, QObject *parent)
    : QObject(parent)
    , m_serviceName(std::move(serviceName))
    , m_connectionName(
          QStringLiteral("lanterly-instance-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{
    new SingleInstanceAdaptor(this);
    // Not checked here. A failed connection shows up in prepare as not connected, and that gives
    // Primary.
    QDBusConnection::connectToBus(busAddress, m_connectionName);
}

SingleInstance::~SingleInstance()
{
    // Closing the private connection drops its objects and names together.
    if (!m_connectionName.isEmpty()) {
        // Closing our own connection gives the name back.
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    // On the session bus, the object and name are released only if takeNameAnswer recorded
    // ownership.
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
    // exchange reads and clears the flag in one step, so a stored request is delivered once even
    // when several receivers connect. Queuing it lets the connecting call finish before the signal
    // fires.
    if (m_showPanelPending.exchange(false))
        QMetaObject::invokeMethod(this, &SingleInstance::showPanelRequested, Qt::QueuedConnection);
}

QString SingleInstance::interfaceName()
{
    return QStringLiteral("org.lanterly.Lanterly");
}

QString SingleInstance::objectPath() const
{
    return objectPathOf(m_serviceName);
}

SingleInstance::ActionRequest SingleInstance::requestAction(const QString &serviceName,
    const QString &name, const QStringList &names, const QDBusConnection &bus,
    std::chrono::milliseconds timeout)
{
    // Checks run in order: an unknown name (status 2), then no bus (1), then a blocking call
    // bounded by timeout.
    if (!names.contains(name))
        return {2,
            QStringLiteral("\"%1\" is no action. The actions are: %2.")
                .arg(name, names.join(QStringLiteral(", ")))};
    if (!bus.isConnected())
        return {1,
            QStringLiteral("There is no session bus, so no running Lanterly can be asked to "
                           "perform \"%1\".")
                .arg(name)};
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, objectPathOf(serviceName), interfaceName(), kPerformAction);
    call << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
    // Both errors mean that no process owns serviceName.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {1,
            QStringLiteral("Lanterly is not running, so nothing performs \"%1\". Start Lanterly "
                           "first.")
                .arg(name)};
    if (reply.errorName() == kUnknownAction)
        return {2,
            QStringLiteral("The running Lanterly has no action \"%1\" (%2).")
                .arg(name, reply.errorMessage())};
    return {1,
        QStringLiteral("Lanterly is running but did not perform \"%1\" (%2).")
            .arg(name, reply.errorMessage())};
}

QDBusConnection SingleInstance::bus() const
{
    return m_connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                      : QDBusConnection(m_connectionName);
}

std::optional<SingleInstance::Claim> SingleInstance::prepare(QDBusConnection &bus)
{
    // No session bus (a bare X session, a container): nobody to ask, nothing to worry about.
    if (!bus.isConnected() || !bus.interface())
        return Claim {};
    // The object exists before the name does, so a launch that finds the name can call it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors))
        return Claim {Role::Primary,
            QStringLiteral("Lanterly cannot tell whether it already runs: %1.")
                .arg(bus.lastError().message())};
    // No outcome yet: the object is exported, and the name still has to be asked for.
    return std::nullopt;
}

QDBusMessage SingleInstance::nameRequest() const
{
    // Asked directly: the library's own request would wait up to 25 s for a bus that does not
    // answer, before any window exists.
    constexpr uint doNotQueue = 0x4;
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("RequestName"));
    // The flag keeps a taken name from queueing this process as a later owner, so the request
    // fails at once.
    request << m_serviceName << doNotQueue;
    return request;
}

std::optional<SingleInstance::Claim> SingleInstance::takeNameAnswer(
    QDBusConnection &bus, const QDBusMessage &reply)
{
    // D-Bus RequestName answers 1 for primary owner and 4 for already owner. Any other answer
    // means the name belongs to someone else.
    constexpr uint primaryOwner = 1, alreadyOwner = 4;
    // A failed or empty reply withdraws the object and still runs this process as Primary, with
    // the error as the message.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        bus.unregisterObject(objectPath());
        return Claim {Role::Primary,
            QStringLiteral("Lanterly cannot tell whether it already runs: %1.")
                .arg(reply.errorMessage())};
    }
    const uint answer = reply.arguments().constFirst().toUInt();
    if (answer == primaryOwner || answer == alreadyOwner) {
        m_registered = true;
        return Claim {};
    }
    bus.unregisterObject(objectPath());
    return std::nullopt; // another process owns the name
}

QDBusMessage SingleInstance::showPanelCall() const
{
    return QDBusMessage::createMethodCall(m_serviceName, objectPath(), interfaceName(), kShowPanel);
}

SingleInstance::Claim SingleInstance::handOverAnswer(const QDBusMessage &reply)
{
    // Any reply, even an empty one, counts as handed over. An error or timeout gives NoAnswer.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {
            Role::HandedOver, QStringLiteral("Lanterly is already running; its panel was opened.")};
    return {Role::NoAnswer,
        QStringLiteral("Lanterly is already running but did not answer (%1). Quit it before "
                       "starting Lanterly again.")
            .arg(reply.errorMessage())};
}

void SingleInstance::claim(
    const std::function<void(const Claim &)> &done, std::chrono::milliseconds timeout)
{
    QDBusConnection connection = bus();
    if (const std::optional<Claim> decided = prepare(connection)) {
        // Queued even when the outcome is known at once, so done always runs on a later event-loop
        // turn.
        QMetaObject::invokeMethod(
            this, [done, claim = *decided] { done(claim); }, Qt::QueuedConnection);
        return;
    }
    const int bound = int(timeout.count());
    // The watcher is parented to this object and deleted by deleteLater in its handler. The same
    // bound in milliseconds applies to the second call.
    auto *request = new QDBusPendingCallWatcher(connection.asyncCall(nameRequest(), bound), this);
    connect(request, &QDBusPendingCallWatcher::finished, this,
        [this, done, bound](QDBusPendingCallWatcher *answered) {
            answered->deleteLater();
            // Fetched again instead of captured; bus() returns the same connection by name.
            QDBusConnection connection = bus();
            if (const std::optional<Claim> decided
                = takeNameAnswer(connection, answered->reply())) {
                done(*decided);
                return;
            }
            // The other instance may still be starting; it answers once its event loop runs.
            auto *handOver
                = new QDBusPendingCallWatcher(connection.asyncCall(showPanelCall(), bound), this);
            connect(handOver, &QDBusPendingCallWatcher::finished, this,
                [done](QDBusPendingCallWatcher *handedOver) {
                    handedOver->deleteLater();
                    done(handOverAnswer(handedOver->reply()));
                });
        });
}

#include "SingleInstance.moc"
