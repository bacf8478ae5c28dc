#pragma once

#include <QList>
#include <QObject>
#include <csignal>
#include <utility>
#include <vector>

class QSocketNotifier;

// Turns process signals (by default SIGTERM, SIGINT and SIGHUP: a kill, Ctrl+C, the end of the
// session) into the Qt signal received() on the thread that made the object, where quitting is
// safe. The handler itself only writes the signal's number into a pipe, which is all a signal
// handler may do; a socket notifier reads it on that thread. One object at a time: while one
// is active, another stays inactive.
class UnixSignals final : public QObject
{
    Q_OBJECT
public:
    static QList<int> quitSignals();

    explicit UnixSignals(
        const QList<int> &signalNumbers = quitSignals(), QObject *parent = nullptr);
    ~UnixSignals() override; // the earlier handlers come back
    Q_DISABLE_COPY_MOVE(UnixSignals)

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::pair<int, struct sigaction>> m_previous;
};
