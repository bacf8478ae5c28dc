#pragma once

#include "platform/ServiceBrowser.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

// One mDNS search for a bridge ("_hue._tcp." in the default domain). Made anew for every search.
// The browser's callbacks write status and foundIp on the browser's own thread while the
// searching thread polls them, so both are safe to read from any thread.
class ZeroConf final
{
public:
    // Progress of the search; it only moves forward.
    enum Status : long {
        Created = 0,
        Searching = 1,
        Resolving = 2, // the first bridge service was found and is being resolved
        FoundIPv4 = 200, // foundIp holds its IPv4 address
        NoIPv4 = 400, // it resolved, but to no IPv4 address
    };

    // resolveTimeoutMs bounds the resolution of the bridge service once one is found.
    explicit ZeroConf(int resolveTimeoutMs = 5000);
    ~ZeroConf();
    Q_DISABLE_COPY_MOVE(ZeroConf)

    ServiceBrowser *browser() const { return m_browser.get(); }
    std::optional<NetworkService> service() const;
    void setService(const std::optional<NetworkService> &service);
    long status() const { return m_status.load(); }
    void setStatus(long status) { m_status.store(status); }
    QString foundIp() const;
    void setFoundIp(const QString &ip);

    // Starts browsing and returns at once; results arrive through the callbacks below.
    void startDiscovery();
    void stopDiscovery();

    // Browser and service callbacks.
    void netServiceBrowserWillSearch(ServiceBrowser &browser);
    void netService(const NetworkService &sender, const QString &didNotResolve);
    void netServiceBrowserDidStopSearch(ServiceBrowser &browser);
    void netServiceBrowser(ServiceBrowser &browser, const NetworkService &didFind, bool moreComing);
    void netServiceDidResolveAddress(const NetworkService &sender);
    // The search could not run at all (no mDNS daemon), or stopped for good.
    void netServiceBrowserDidNotSearch(ServiceBrowser &browser, const QString &error);

    // Why the search cannot run, once the browser has said so; nothing while it can.
    std::optional<QString> searchError() const;

    // The first IPv4 record among socket-address records, as dotted-quad text. Each record is
    // read as a socket-address storage (128 bytes; shorter records are zero-filled, longer
    // ones cut). IPv6 records are skipped.
    static std::optional<QString> resolveIPv4(const QList<QByteArray> &addresses);

private:
    ServiceBrowser::Delegate delegate();

    std::unique_ptr<ServiceBrowser> m_browser;
    std::optional<NetworkService> m_service;
    std::atomic<long> m_status {Created};
    QString m_foundIp;
    std::optional<QString> m_searchError;
    const int m_resolveTimeoutMs;
    mutable QMutex m_mutex; // guards m_service, m_foundIp and m_searchError
};
