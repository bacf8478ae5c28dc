#pragma once

#include <QObject>
#include <QString>

// Tells when the system is about to sleep and when it has woken up, from logind's
// PrepareForSleep signal (org.freedesktop.login1.Manager) on the system bus. Only the signal of
// the bus name's owner counts: any other client could send one with the same path and member.
// Where no system bus exists (containers, minimal sessions) it says so once on the console and
// stays silent.
class SystemPower final : public QObject
{
    Q_OBJECT

public:
    // Listens on the system bus.
    explicit SystemPower(QObject *parent = nullptr);
    // Listens on the bus at busAddress instead (tests run a private bus).
    explicit SystemPower(const QString &busAddress, QObject *parent = nullptr);
    ~SystemPower() override;
    Q_DISABLE_COPY_MOVE(SystemPower)

    // True when connected to the bus and subscribed to the signal.
    bool isListening() const { return m_listening; }

signals:
    void aboutToSleep();
    void resumed();

private slots:
    void onPrepareForSleep(bool start);

private:
    QString m_connectionName; // a private bus connection of ours, closed on destruction
    bool m_listening = false;
};
