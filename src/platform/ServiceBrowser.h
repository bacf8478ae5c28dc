#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// One DNS-SD service seen on the local network, and what its resolution delivered.
struct NetworkService
{
    QString name;
    QString type;
    QString domain;
    int interface_index = -1; // where it was seen (the mDNS daemon's interface and protocol)
    int protocol = -1;
    QString host_name;
    quint16 port = 0;
    // Socket-address records (the bytes of a sockaddr_in or sockaddr_in6) in the order the
    // daemon answered; empty until the service resolved.
    QList<QByteArray> addresses;
};

// Browses and resolves DNS-SD services through the Avahi daemon (found over the D-Bus system
// bus). The daemon's answers are handled on a thread of the browser's own, so they keep coming
// while the thread that started the search waits or sleeps.
//
// Delegate functions run on that thread, except the ones a public function reports directly
// (willSearch, didStopSearch, and a search or resolution that cannot start): those run on the
// caller's thread before the function returns. Either way they run under the browser's lock:
// they may call the public functions, but must not wait for another thread that does. The
// public functions may be called from any thread; the destructor not from a delegate function.
class ServiceBrowser final
{
public:
    struct Delegate
    {
        std::function<void()> willSearch;
        // No search is possible (no daemon, or it went away); error is readable text.
        std::function<void(const QString &error)> didNotSearch;
        std::function<void()> didStopSearch;
        std::function<void(const NetworkService &service, bool moreComing)> didFind;
        std::function<void(const NetworkService &service)> didResolveAddress;
        std::function<void(const NetworkService &service, const QString &error)> didNotResolve;
    };

    explicit ServiceBrowser(Delegate delegate);
    ~ServiceBrowser();
    Q_DISABLE_COPY_MOVE(ServiceBrowser)

    // Starts browsing for type ("_hue._tcp." or "_hue._tcp") in domain ("" is the default
    // domain) and returns without waiting for results. A running search is replaced.
    void searchForServices(const QString &type, const QString &domain);

    // Stops browsing; a resolution in progress goes on. Does nothing when not browsing.
    void stop();

    // Looks up the addresses of service (IPv4 and IPv6). Ends with exactly one didResolveAddress
    // (once an IPv4 address is known, or once both address families have answered with at
    // least one address) or one didNotResolve (no address within timeoutSeconds, or failure).
    // Resolving another service abandons the earlier resolution silently.
    void resolve(const NetworkService &service, double timeoutSeconds);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
