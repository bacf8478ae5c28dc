#pragma once

#include "SessionBusConfig.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A session bus of the test's own: a dbus-daemon listening in a temporary directory, ended
// with the object, so a test never touches the bus of the session it runs in. It activates no
// service: whatever a test needs on it, the test puts there itself.
class PrivateBus
{
public:
    static QString daemonPath()
    {
        return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    }

    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus() { stop(); }

    // Starts the daemon and waits for the address it prints once it listens.
    bool start()
    {
        stop();
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        const std::string config = SessionBusConfig::write(
            m_dir->path().toStdString(), "unix:dir=" + m_dir->path().toStdString());
        if (config.empty())
            return false;
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon->start(daemonPath(),
            {"--config-file=" + QString::fromStdString(config), "--nofork", "--nosyslog",
                "--print-address=1"});
        if (!m_daemon->waitForStarted())
            return false;
        if (!QTest::qWaitFor([this] { return m_daemon->canReadLine(); }, 30'000))
            return false;
        m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
        return !m_address.isEmpty();
    }

    // A connection to this bus under name, closed when the bus stops.
    QDBusConnection connect(const QString &name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Closes the connections made by connect(), then ends the daemon (the bus goes away under
    // its other clients); true once it has exited.
    bool stop()
    {
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_connections.clear();
        bool ended = true;
        if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
            m_daemon->kill();
            ended = m_daemon->waitForFinished();
        }
        m_daemon.reset();
        return ended;
    }

    QString address() const { return m_address; }
    // A path in the bus's own directory, e.g. for an address where no bus listens.
    QString filePath(const QString &name) const
    {
        return m_dir ? m_dir->filePath(name) : QString();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QStringList m_connections;
};
