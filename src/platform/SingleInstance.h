#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QDBusConnection;
class QDBusMessage;

// One Lanterly per session. The first launch owns a well-known name on the session bus and
// answers ShowPanel and PerformAction calls on its object; a later launch finds the name taken,
// asks the owner to open its panel and ends, so two processes never share one set of preferences,
// one tray and one set of hotkey grabs.
//
// Where there is no session bus there is no way to find another instance: the launch runs as
// the only one.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        Primary, // this process is the one instance (or there is no bus to ask)
        HandedOver, // another instance runs and was asked to open its panel
        NoAnswer, // another instance runs but did not take the request
    };
    struct Claim
    {
        Role role = Role::Primary;
        // What to say on the console; empty when there is nothing to say.
        QString message;
    };

    static constexpr std::chrono::milliseconds kHandOverTimeout {2000};

    // serviceName: the bus name to own (the application id); the object path is derived from
    // it ("org.lanterly.Lanterly" -> "/org/lanterly/Lanterly"). Uses the session bus.
    explicit SingleInstance(QString serviceName, QObject *parent = nullptr);
    // The same on the bus at busAddress (tests run a private bus).
    SingleInstance(QString serviceName, const QString &busAddress, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // Tries to own the name. When another process owns it, asks that one to open its panel.
    // Returns at once: done gets the outcome on a later event-loop turn of this object's
    // thread, each of the two bus calls bounded by timeout.
    void claim(const std::function<void(const Claim &)> &done,
        std::chrono::milliseconds timeout = kHandOverTimeout);

    // The names PerformAction accepts; any other is refused with an error reply.
    void setActionNames(QStringList names) { m_actionNames = std::move(names); }

    // What asking a running instance to perform an action came to: the exit status for the
    // command line (0 done, 1 not done, 2 a name that is no action) and what to say (empty when
    // nothing).
    struct ActionRequest
    {
        int exitStatus = 0;
        QString message;
    };
    // Asks the instance owning serviceName on bus to perform the action name, after checking
    // name against names. Blocks for at most timeout: for the command line, never for a window.
    static ActionRequest requestAction(const QString &serviceName, const QString &name,
        const QStringList &names, const QDBusConnection &bus,
        std::chrono::milliseconds timeout = kHandOverTimeout);

    QString serviceName() const { return m_serviceName; }
    QString objectPath() const;
    // The interface of the object that a running instance offers on the bus.
    static QString interfaceName();

signals:
    // Another launch asked this instance to open its panel. A request that arrives before
    // anything listens (the UI is still being built) is kept and delivered, once, on a later
    // event-loop turn after the first receiver connects.
    void showPanelRequested();
    // A command line asked for the action of that name (one of the action names).
    void actionRequested(const QString &name);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class SingleInstanceAdaptor;
    void requestShowPanel();
    QDBusConnection bus() const;
    // The outcome when there is no need to ask for the name; otherwise our object is ready.
    std::optional<Claim> prepare(QDBusConnection &bus);
    QDBusMessage nameRequest() const;
    // The outcome of the name request; none when another process owns the name.
    std::optional<Claim> takeNameAnswer(QDBusConnection &bus, const QDBusMessage &reply);
    QDBusMessage showPanelCall() const;
    static Claim handOverAnswer(const QDBusMessage &reply);

    std::atomic<bool> m_showPanelPending = false;
    QStringList m_actionNames;
    QString m_serviceName;
    QString m_connectionName; // a private bus connection of ours, closed on destruction
    bool m_registered = false;
};
