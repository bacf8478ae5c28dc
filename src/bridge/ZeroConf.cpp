/*
 * Drives one mDNS search for a bridge through a ServiceBrowser whose delegate forwards each
 * callback to a member here. The first service found stops browsing and is resolved; its first
 * IPv4 address becomes foundIp, and status steps through Searching, Resolving, then FoundIPv4 or
 * NoIPv4. Callbacks run on the browser's thread, so status is atomic and the service, address and
 * search error sit behind one mutex. startDiscovery replaces the browser and clears service and
 * search error before searching again.
 */
#include "bridge/ZeroConf.h"

#include "platform/SystemLog.h"

#include <QMutexLocker>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

const QString kServiceType = QStringLiteral("_hue._tcp.");

} // namespace

ZeroConf::ZeroConf(int resolveTimeoutMs)
    : m_browser(std::make_unique<ServiceBrowser>(delegate()))
    , m_resolveTimeoutMs(resolveTimeoutMs)
{
}

ZeroConf::~ZeroConf()
{
    // Ends the browser's thread before the fields its callbacks write go away.
    m_browser.reset();
}

std::optional<NetworkService> ZeroConf::service() const
{
    QMutexLocker locker(&m_mutex);
    // Copied under the lock, since the browser's thread may write it meanwhile.
    return m_service;
}

void ZeroConf::setService(const std::optional<NetworkService> &service)
{
    QMutexLocker locker(&m_mutex);
    m_service = service;
}

QString ZeroConf::foundIp() const
{
    QMutexLocker locker(&m_mutex);
    return m_foundIp;
}

void ZeroConf::setFoundIp(const QString &ip)
{
    QMutexLocker locker(&m_mutex);
    m_foundIp = ip;
}

ServiceBrowser::Delegate ZeroConf::delegate()
{
    ServiceBrowser::Delegate d;
    d.willSearch = [this] { netServiceBrowserWillSearch(*m_browser); };
    d.didNotSearch
        = [this](const QString &error) { netServiceBrowserDidNotSearch(*m_browser, error); };
    d.didStopSearch = [this] { netServiceBrowserDidStopSearch(*m_browser); };
    d.didFind = [this](const NetworkService &service, bool moreComing) {
        netServiceBrowser(*m_browser, service, moreComing);
    };
    d.didResolveAddress
        = [this](const NetworkService &service) { netServiceDidResolveAddress(service); };
    d.didNotResolve = [this](const NetworkService &service, const QString &error) {
        netService(service, error);
    };
    return d;
}

void ZeroConf::startDiscovery()
{
    // The old browser's thread ends before the new browser becomes visible to callbacks.
    m_browser.reset();
    m_browser = std::make_unique<ServiceBrowser>(delegate());
    // Clearing the service lets this search's first find pass the check in netServiceBrowser.
    setService(std::nullopt);
    {
        QMutexLocker locker(&m_mutex);
        m_searchError.reset();
    }
    m_browser->searchForServices(kServiceType, QString());
}

void ZeroConf::stopDiscovery()
{
    m_browser->stop();
}

void ZeroConf::netServiceBrowserWillSearch(ServiceBrowser &)
{
    setStatus(Searching);
}

void ZeroConf::netService(const NetworkService &, const QString &)
{
    // A resolution that fails leaves the search at Resolving; the poller gives up in time.
}

void ZeroConf::netServiceBrowserDidStopSearch(ServiceBrowser &)
{
}

void ZeroConf::netServiceBrowser(ServiceBrowser &browser, const NetworkService &didFind, bool)
{
    // Browsing stops on the first find; later finds still arriving here are dropped by the check
    // below.
    browser.stop();
    {
        QMutexLocker locker(&m_mutex);
        if (m_service)
            return; // only the first bridge counts
        // The check and the store share one lock, so two finds arriving together keep only the
        // first.
        m_service = didFind;
    }
    consoleLine(
        QStringLiteral("Found: ") + didFind.name + QStringLiteral(" ...not sure if online?"));
    setStatus(Resolving);
    // The timeout goes in seconds: the default 5000 ms becomes 5.0.
    browser.resolve(didFind, m_resolveTimeoutMs / 1000.0);
}

void ZeroConf::netServiceDidResolveAddress(const NetworkService &sender)
{
    consoleLine(QStringLiteral("[zeroconf] netServiceDidResolveAddress"));
    if (const std::optional<QString> ip = resolveIPv4(sender.addresses)) {
        consoleLine(QStringLiteral("Found IPV4: ") + *ip);
        // Status first: a poller that sees the address also sees the final status.
        setStatus(FoundIPv4);
        setFoundIp(*ip);
    } else {
        // Without an IPv4 record, foundIp is left untouched.
        setStatus(NoIPv4);
        consoleLine(QStringLiteral("Did not find IPV4 address"));
    }
}

void ZeroConf::netServiceBrowserDidNotSearch(ServiceBrowser &, const QString &error)
{
    QMutexLocker locker(&m_mutex);
    // Only the first error is kept; startDiscovery clears it.
    if (!m_searchError)
        m_searchError = error;
}

std::optional<QString> ZeroConf::searchError() const
{
    QMutexLocker locker(&m_mutex);
    return m_searchError;
}

std::optional<QString> ZeroConf::resolveIPv4(const QList<QByteArray> &addresses)
{
    static_assert(sizeof(sockaddr_storage) == 128);
    for (const QByteArray &record : addresses) {
        sockaddr_storage storage;
        std::memset(&storage, 0, sizeof storage);
        std::memcpy(&storage, record.constData(), std::min(size_t(record.size()), sizeof storage));
        if (storage.ss_family != AF_INET)
            continue;
        sockaddr_in in;
        // Copied rather than cast, so the IPv4 fields are read through an aligned sockaddr_in.
        std::memcpy(&in, &storage, sizeof in);
        char text[INET_ADDRSTRLEN] = {};
        // When inet_ntop fails, the loop moves on to the next record.
        if (inet_ntop(AF_INET, &in.sin_addr, text, sizeof text))
            return QString::fromLatin1(text);
    }
    return std::nullopt;
}
