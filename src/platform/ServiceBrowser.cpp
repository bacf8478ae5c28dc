/*
 * Browses DNS-SD services and resolves their addresses through Avahi. The daemon's callbacks run
 * on a threaded poll that starts once a search or resolution has been set up. Public functions
 * take the poll's lock through Guard. Callbacks already hold it, so each one marks its thread with
 * DispatchMark, and Lock skips locking when the mark names this browser. A search keeps one
 * service browser whose new entries become didFind. A resolution keeps up to two resolvers, one
 * per address family, plus a timeout, and finishResolution reports it once with whatever addresses
 * arrived. A client failure ends both, and its text then answers every later call.
 */
#include "platform/ServiceBrowser.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstring>

namespace {

// Avahi runs its callbacks with the poll's lock held; calls made from inside one must not take
// the lock again. Each callback marks its thread while it runs.
thread_local const void *t_dispatching = nullptr;

// Saves the previous mark and puts it back on destruction. Nested marks, such as a callback's
// delegate calling a public function that marks again, therefore unwind to the outer owner instead
// of to null.
class DispatchMark
{
public:
    explicit DispatchMark(const void *owner)
        : m_previous(t_dispatching)
    {
        t_dispatching = owner;
    }
    ~DispatchMark() { t_dispatching = m_previous; }
    Q_DISABLE_COPY_MOVE(DispatchMark)

private:
    const void *m_previous;
};

// Builds the raw bytes of a sockaddr_in or sockaddr_in6, with the port converted to network order.
// Any other protocol gives an empty array, which resolveCallback skips.
QByteArray socketAddress(const AvahiAddress &address, quint16 port, AvahiIfIndex interface)
{
    if (address.proto == AVAHI_PROTO_INET) {
        sockaddr_in in {};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = address.data.ipv4.address; // already in network order
        return QByteArray(reinterpret_cast<const char *>(&in), sizeof in);
    }
    if (address.proto == AVAHI_PROTO_INET6) {
        sockaddr_in6 in6 {};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        std::memcpy(&in6.sin6_addr, address.data.ipv6.address, sizeof in6.sin6_addr);
        // A link-local IPv6 address is only usable for connecting with its interface as the scope
        // id. A negative (unspecified) interface leaves the scope at zero.
        if (IN6_IS_ADDR_LINKLOCAL(&in6.sin6_addr) && interface >= 0)
            in6.sin6_scope_id = static_cast<uint32_t>(interface);
        return QByteArray(reinterpret_cast<const char *>(&in6), sizeof in6);
    }
    return {};
}

QString avahiError(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

// Apple-style service types end in "."; Avahi wants them without.
QByteArray avahiServiceType(const QString &type)
{
    QByteArray t = type.toUtf8();
    // Only one trailing dot is chopped: "_hue._tcp." gives "_hue._tcp", and "_hue._tcp" passes
    // unchanged.
    if (t.endsWith('.'))
        t.chop(1);
    return t;
}

} // namespace

struct ServiceBrowser::Private
{
    enum Family { IPv4, IPv6, FamilyCount };

    // One lookup in progress. resolvers and answered are indexed by Family. A null resolver was
    // either freed or never created. answered is set once that family has reported or failed to
    // start.
    struct Resolution
    {
        NetworkService service;
        std::array<AvahiServiceResolver *, FamilyCount> resolvers {};
        std::array<bool, FamilyCount> answered {};
        AvahiTimeout *timeout = nullptr;
        QString error;
    };

    // Takes the poll's lock unless the calling thread is inside one of our callbacks (which
    // holds it already) or the poll thread is not running yet.
    class Lock
    {
    public:
        // The comparison is with this browser's own Private: a mark left by another browser's
        // callback does not exempt this one, so its lock is still taken.
        explicit Lock(Private *d)
            : m_poll(d->pollRunning && t_dispatching != d ? d->poll : nullptr)
        {
            if (m_poll)
                avahi_threaded_poll_lock(m_poll);
        }
        ~Lock()
        {
            if (m_poll)
                avahi_threaded_poll_unlock(m_poll);
        }
        Q_DISABLE_COPY_MOVE(Lock)

    private:
        AvahiThreadedPoll *m_poll;
    };

    // For the public functions: the lock, and the mark so that delegate functions they call
    // may call back into the browser.
    class Guard
    {
    public:
        // Member order matters. m_lock is built before m_mark and destroyed after it, so the mark
        // exists only while the lock is held.
        explicit Guard(Private *d)
            : m_lock(d)
            , m_mark(d)
        {
        }

    private:
        Lock m_lock;
        DispatchMark m_mark;
    };

    Delegate delegate;
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;
    std::unique_ptr<Resolution> resolution;
    // Atomic because Lock reads it on whichever thread calls a public function, while the poll
    // thread's startup sets it.
    std::atomic<bool> pollRunning {false};
    QString clientFailure; // set once the daemon connection is lost

    bool ensureClient(QString *error);
    void startPoll();
    void freeResolution(Resolution &r);
    void finishResolution();

    static void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata);
    static void browseCallback(AvahiServiceBrowser *b, AvahiIfIndex interface,
        AvahiProtocol protocol, AvahiBrowserEvent event, const char *name, const char *type,
        const char *domain, AvahiLookupResultFlags flags, void *userdata);
    static void resolveCallback(AvahiServiceResolver *r, AvahiIfIndex interface,
        AvahiProtocol protocol, AvahiResolverEvent event, const char *name, const char *type,
        const char *domain, const char *hostName, const AvahiAddress *address, uint16_t port,
        AvahiStringList *txt, AvahiLookupResultFlags flags, void *userdata);
    static void timeoutCallback(AvahiTimeout *timeout, void *userdata);
};

// Creates the poll and the client on first use and reuses them afterwards. Once clientFailure is
// set, every later call fails with that text and makes no new attempt.
bool ServiceBrowser::Private::ensureClient(QString *error)
{
    if (!clientFailure.isEmpty()) {
        *error = clientFailure;
        return false;
    }
    if (client)
        return true;
    if (!poll)
        poll = avahi_threaded_poll_new();
    if (!poll) {
        *error = avahiError(AVAHI_ERR_NO_MEMORY);
        return false;
    }
    // Without AVAHI_CLIENT_NO_FAIL: a missing daemon is reported at once instead of waited for.
    int avahiErrno = 0;
    client = avahi_client_new(
        avahi_threaded_poll_get(poll), AvahiClientFlags(0), clientCallback, this, &avahiErrno);
    // The poll is kept when the client cannot be created, so the next call only retries the
    // client.
    if (!client) {
        *error = avahiError(avahiErrno);
        return false;
    }
    return true;
}

// Runs only after the caller has set up its browser or resolvers. Until then Lock takes no lock. A
// failed start leaves pollRunning false, so the next search or resolution tries again.
void ServiceBrowser::Private::startPoll()
{
    if (pollRunning)
        return;
    if (avahi_threaded_poll_start(poll) == 0)
        pollRunning = true;
}

// Frees what is still pending without telling the delegate. Each pointer is nulled, so calling
// this twice frees nothing twice.
void ServiceBrowser::Private::freeResolution(Resolution &r)
{
    for (auto &resolver : r.resolvers) {
        if (resolver)
            avahi_service_resolver_free(resolver);
        resolver = nullptr;
    }
    if (r.timeout) {
        const AvahiPoll *api = avahi_threaded_poll_get(poll);
        api->timeout_free(r.timeout);
        r.timeout = nullptr;
    }
}

// Ends the resolution in progress with what it has; the delegate may start another.
void ServiceBrowser::Private::finishResolution()
{
    // Moving the resolution out clears d->resolution before the delegate runs. A delegate that
    // calls resolve then starts a fresh lookup instead of freeing the one being reported. Late
    // resolver callbacks find no resolution and return.
    std::unique_ptr<Resolution> done = std::move(resolution);
    freeResolution(*done);
    // Any address counts as success, even if the other family failed and set error. The error text
    // only reaches didNotResolve.
    if (!done->service.addresses.isEmpty()) {
        if (delegate.didResolveAddress)
            delegate.didResolveAddress(done->service);
    } else if (delegate.didNotResolve) {
        delegate.didNotResolve(done->service, done->error);
    }
}

// Only AVAHI_CLIENT_FAILURE is acted on; every other state change is ignored.
void ServiceBrowser::Private::clientCallback(AvahiClient *c, AvahiClientState state, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    DispatchMark mark(d);
    if (state != AVAHI_CLIENT_FAILURE)
        return;
    // Stored before the delegate is told, so a delegate that searches again from didNotSearch gets
    // this same failure from ensureClient at once.
    d->clientFailure = avahiError(avahi_client_errno(c));
    if (d->browser) {
        avahi_service_browser_free(d->browser);
        d->browser = nullptr;
        if (d->delegate.didNotSearch)
            d->delegate.didNotSearch(d->clientFailure);
    }
    if (d->resolution) {
        d->resolution->error = d->clientFailure;
        d->finishResolution();
    }
}

void ServiceBrowser::Private::browseCallback(AvahiServiceBrowser *b, AvahiIfIndex interface,
    AvahiProtocol protocol, AvahiBrowserEvent event, const char *name, const char *type,
    const char *domain, AvahiLookupResultFlags, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    DispatchMark mark(d);
    if (b != d->browser)
        return;
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        NetworkService service;
        service.name = QString::fromUtf8(name);
        service.type = QString::fromUtf8(type);
        service.domain = QString::fromUtf8(domain);
        service.interface_index = interface;
        service.protocol = protocol;
        if (d->delegate.didFind)
            d->delegate.didFind(service, false);
        break;
    }
    case AVAHI_BROWSER_FAILURE: {
        const QString error = avahiError(avahi_client_errno(d->client));
        avahi_service_browser_free(d->browser);
        d->browser = nullptr;
        if (d->delegate.didNotSearch)
            d->delegate.didNotSearch(error);
        break;
    }
    // Removals and end-of-cache markers do not reach the delegate.
    case AVAHI_BROWSER_REMOVE:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
        break;
    }
}

void ServiceBrowser::Private::resolveCallback(AvahiServiceResolver *r, AvahiIfIndex interface,
    AvahiProtocol, AvahiResolverEvent event, const char *, const char *, const char *,
    const char *hostName, const AvahiAddress *address, uint16_t port, AvahiStringList *,
    AvahiLookupResultFlags, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    DispatchMark mark(d);
    Resolution *res = d->resolution.get();
    if (!res)
        return;
    int family = 0;
    // Finds which family slot this resolver occupies. A resolver not held by the current
    // resolution is ignored.
    while (family < FamilyCount && res->resolvers[family] != r)
        ++family;
    if (family == FamilyCount)
        return;

    // A found address of an unsupported protocol adds no record, but host name and port are still
    // taken.
    if (event == AVAHI_RESOLVER_FOUND && address) {
        const QByteArray record = socketAddress(*address, port, interface);
        if (!record.isEmpty())
            res->service.addresses.append(record);
        res->service.host_name = QString::fromUtf8(hostName);
        res->service.port = port;
    } else {
        // A failure records the client's last error. It only matters if no family delivers an
        // address.
        res->error = avahiError(avahi_client_errno(d->client));
    }
    // Freed and nulled here, so freeResolution will not free it again.
    avahi_service_resolver_free(r);
    res->resolvers[family] = nullptr;
    res->answered[family] = true;

    // Example: IPv4 found ends the resolution at once and frees the IPv6 resolver still pending.
    // IPv6 found first waits for IPv4. IPv4 then either adds a second address or fails; either way
    // both answered flags are set, and the resolution finishes with the IPv6 address.
    const bool haveIPv4 = event == AVAHI_RESOLVER_FOUND && family == IPv4;
    if (haveIPv4 || (res->answered[IPv4] && res->answered[IPv6]))
        d->finishResolution();
}

void ServiceBrowser::Private::timeoutCallback(AvahiTimeout *timeout, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    DispatchMark mark(d);
    // A timeout that is not the current resolution's is ignored.
    if (!d->resolution || d->resolution->timeout != timeout)
        return;
    // Addresses gathered so far (for example an IPv6 answer while IPv4 is still pending) still
    // make this a didResolveAddress. Only with none does the timeout text reach didNotResolve.
    d->resolution->error = avahiError(AVAHI_ERR_TIMEOUT);
    d->finishResolution();
}

ServiceBrowser::ServiceBrowser(Delegate delegate)
    : d(std::make_unique<Private>())
{
    d->delegate = std::move(delegate);
}

// Stops the thread first, then frees children before parents: the resolution's resolvers and
// timeout, the browser, the client, and finally the poll.
ServiceBrowser::~ServiceBrowser()
{
    if (d->pollRunning)
        avahi_threaded_poll_stop(d->poll); // joins the poll thread: no callback runs after this
    d->pollRunning = false;
    if (d->resolution)
        d->freeResolution(*d->resolution);
    if (d->browser)
        avahi_service_browser_free(d->browser);
    if (d->client)
        avahi_client_free(d->client);
    if (d->poll)
        avahi_threaded_poll_free(d->poll);
}

void ServiceBrowser::searchForServices(const QString &type, const QString &domain)
{
    Private::Guard guard(d.get());
    // The previous browser is freed silently. A replaced search reports only willSearch or
    // didNotSearch for the new one, never didStopSearch.
    if (d->browser) {
        avahi_service_browser_free(d->browser);
        d->browser = nullptr;
    }
    QString error;
    if (d->ensureClient(&error)) {
        const QByteArray avahiType = avahiServiceType(type);
        const QByteArray avahiDomain = domain.toUtf8();
        // Unspecified interface and protocol browse everywhere. An empty domain is passed as null,
        // which selects the daemon's default domain.
        d->browser = avahi_service_browser_new(d->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
            avahiType.constData(), avahiDomain.isEmpty() ? nullptr : avahiDomain.constData(),
            AvahiLookupFlags(0), Private::browseCallback, d.get());
        if (!d->browser)
            error = avahiError(avahi_client_errno(d->client));
    }
    if (!d->browser) {
        if (d->delegate.didNotSearch)
            d->delegate.didNotSearch(error);
        return;
    }
    // Told before the poll thread can deliver anything found: it waits for our lock.
    if (d->delegate.willSearch)
        d->delegate.willSearch();
    d->startPoll();
}

void ServiceBrowser::stop()
{
    Private::Guard guard(d.get());
    if (!d->browser)
        return;
    // didStopSearch is reported only when a browser actually existed.
    avahi_service_browser_free(d->browser);
    d->browser = nullptr;
    if (d->delegate.didStopSearch)
        d->delegate.didStopSearch();
}

void ServiceBrowser::resolve(const NetworkService &service, double timeoutSeconds)
{
    Private::Guard guard(d.get());
    if (d->resolution) {
        d->freeResolution(*d->resolution);
        d->resolution.reset();
    }
    auto res = std::make_unique<Private::Resolution>();
    res->service = service;
    // Cleared so that a service passed back from an earlier resolution does not carry old records.
    res->service.addresses.clear();
    QString error;
    if (!d->ensureClient(&error)) {
        res->error = error;
        d->resolution = std::move(res);
        d->finishResolution();
        return;
    }
    const QByteArray name = service.name.toUtf8();
    const QByteArray type = avahiServiceType(service.type);
    const QByteArray domain = service.domain.toUtf8();
    // A service from didFind keeps the interface and protocol it was seen on, so the lookup stays
    // there. The default of -1 widens it to any interface or protocol.
    const AvahiIfIndex interface = service.interface_index >= 0 ? service.interface_index
                                                                : AVAHI_IF_UNSPEC;
    const AvahiProtocol protocol = service.protocol >= 0 ? service.protocol : AVAHI_PROTO_UNSPEC;
    // protocol says where to ask; families[family] says which address family the resolver returns.
    const AvahiProtocol families[Private::FamilyCount] = {AVAHI_PROTO_INET, AVAHI_PROTO_INET6};
    for (int family = 0; family < Private::FamilyCount; ++family) {
        res->resolvers[family] = avahi_service_resolver_new(d->client, interface, protocol,
            name.constData(), type.constData(), domain.isEmpty() ? nullptr : domain.constData(),
            families[family], AVAHI_LOOKUP_NO_TXT, Private::resolveCallback, d.get());
        // A resolver that cannot be created counts as answered, so the other family alone can
        // finish the resolution.
        if (!res->resolvers[family]) {
            res->answered[family] = true;
            res->error = avahiError(avahi_client_errno(d->client));
        }
    }
    // Neither resolver exists, so the resolution finishes here, and didNotResolve runs on the
    // caller's thread.
    if (!res->resolvers[Private::IPv4] && !res->resolvers[Private::IPv6]) {
        d->resolution = std::move(res);
        d->finishResolution();
        return;
    }
    timeval when {};
    // Example: 2.5 s gives 2500 ms. A negative value gives 0. The cap of one day keeps the
    // unsigned conversion in range.
    const double ms = qBound(0.0, timeoutSeconds * 1000.0, 24.0 * 3600 * 1000);
    avahi_elapse_time(&when, static_cast<unsigned>(ms), 0);
    const AvahiPoll *api = avahi_threaded_poll_get(d->poll);
    res->timeout = api->timeout_new(api, &when, Private::timeoutCallback, d.get());
    d->resolution = std::move(res);
    // Started after the resolution is stored, so a resolver callback never finds d->resolution
    // empty for its own resolvers.
    d->startPoll();
}
