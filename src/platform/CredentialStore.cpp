#include "platform/CredentialStore.h"

#include "LanterlyConfig.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTextStream>
#include <QThread>
#include <qt6keychain/keychain.h>
#include <utility>

namespace {

const QString kLegacyPreferenceKey = QStringLiteral("bridgeUser");

} // namespace

// ---- in-memory backend -----------------------------------------------------------------------

InMemoryCredentialBackend::InMemoryCredentialBackend()
    : m_replies(std::make_unique<QObject>())
{
}

InMemoryCredentialBackend::~InMemoryCredentialBackend() = default;

void InMemoryCredentialBackend::read(Reply done)
{
    ++reads;
    submit({Kind::Read, QString(), std::move(done)});
}

void InMemoryCredentialBackend::write(const QString &value, Reply done)
{
    ++writes;
    submit({Kind::Write, value, std::move(done)});
}

void InMemoryCredentialBackend::remove(Reply done)
{
    ++removes;
    submit({Kind::Remove, QString(), std::move(done)});
}

void InMemoryCredentialBackend::submit(Request request)
{
    if (hold) {
        m_held.append(std::move(request));
        return;
    }
    carryOut(request, std::nullopt);
}

void InMemoryCredentialBackend::answer(std::optional<Outcome> failure)
{
    if (m_held.isEmpty())
        return;
    carryOut(m_held.takeFirst(), failure);
}

void InMemoryCredentialBackend::carryOut(const Request &request, std::optional<Outcome> failure)
{
    Outcome outcome = Outcome::Ok;
    QString value;
    if (failure) {
        outcome = *failure;
    } else if (!available) {
        outcome = Outcome::Unavailable;
    } else {
        switch (request.kind) {
        case Kind::Read:
            outcome = stored ? Outcome::Ok : Outcome::NotFound;
            value = stored.value_or(QString());
            break;
        case Kind::Write:
            stored = request.value;
            break;
        case Kind::Remove:
            outcome = stored ? Outcome::Ok : Outcome::NotFound;
            stored.reset();
            break;
        }
    }
    // The request has taken effect; its answer travels like one from another process.
    QMetaObject::invokeMethod(
        m_replies.get(), [done = request.done, outcome, value] { done(outcome, value); },
        Qt::QueuedConnection);
}

// ---- the stored API key ----------------------------------------------------------------------

CredentialStore::CredentialStore(std::unique_ptr<CredentialBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
}

CredentialStore::~CredentialStore() = default;

void CredentialStore::setNoticeHandler(std::function<void(const QString &)> handler)
{
    m_notice = std::move(handler);
    // What was found before anyone listened is still told, once.
    const QList<QString> unheard = std::exchange(m_unheard, {});
    if (m_notice) {
        for (const QString &text : unheard)
            m_notice(text);
    }
}

void CredentialStore::tell(const QString &text)
{
    if (m_notice)
        m_notice(text);
    else
        m_unheard.append(text);
}

void CredentialStore::noteUnavailable()
{
    m_unavailable = true;
    if (m_noticeGiven)
        return;
    m_noticeGiven = true;
    tell(QCoreApplication::translate("CredentialStore",
        "No credential store is available: the bridge key will "
        "not be remembered after Lanterly quits."));
}

void CredentialStore::noteDismissed(Kind kind)
{
    tell(kind == Kind::Read
            ? QCoreApplication::translate("CredentialStore",
                "The keyring was not unlocked, so the stored bridge key could not be read. "
                "Lanterly asks again at the next connect.")
            : QCoreApplication::translate("CredentialStore",
                "The keyring prompt was dismissed, so the bridge key was not saved. "
                "Lanterly asks again at the next connect."));
}

std::optional<QString> CredentialStore::intended() const
{
    if (m_waiting)
        return m_waiting->value;
    if (m_inFlight && m_inFlight->kind != Kind::Read)
        return m_inFlight->value;
    return m_stored;
}

void CredentialStore::loadApiKey(Preferences &prefs)
{
    m_prefs = &prefs;
    if (m_loading)
        return;
    m_loading = true;
    m_readDismissed = false;
    if (m_unavailable) {
        // Without a store, what this session stored or deleted since is the latest word.
        finishLoad(m_stored, false);
        return;
    }
    if (const std::optional<QString> known = intended()) {
        finishLoad(known, true);
        return;
    }
    m_readWanted = true;
    pump();
}

void CredentialStore::storeApiKey(const QString &key)
{
    submitChange(key);
}

void CredentialStore::deleteApiKey()
{
    submitChange(QString());
}

void CredentialStore::submitChange(const QString &value)
{
    if (m_unavailable) {
        m_stored = value; // held for this session only
        return;
    }
    const bool sameAsInFlight
        = m_inFlight && m_inFlight->kind != Kind::Read && m_inFlight->value == value;
    if (sameAsInFlight) {
        // The value on its way wins again: whatever waited behind it is dropped.
        m_waiting.reset();
        return;
    }
    m_waiting = Request {value.isEmpty() ? Kind::Remove : Kind::Write, value, false};
    pump();
}

bool CredentialStore::retryDismissed(bool keyWanted)
{
    m_dismissedWrite.reset();
    if (!keyWanted || !m_readDismissed || !m_prefs)
        return false;
    loadApiKey(*m_prefs);
    return true;
}

void CredentialStore::pump()
{
    while (!m_inFlight && !m_unavailable) {
        Request next;
        if (m_waiting) {
            next = *std::exchange(m_waiting, std::nullopt);
            // Already there, or the user just refused this very request: not asked again.
            if (m_stored == next.value || m_dismissedWrite == next.value)
                continue;
        } else if (m_readWanted) {
            m_readWanted = false;
            next = Request {Kind::Read, QString(), false};
        } else {
            return;
        }
        m_inFlight = next;
        auto done = [this, next](CredentialBackend::Outcome outcome, const QString &value) {
            answered(next, outcome, value);
        };
        switch (next.kind) {
        case Kind::Read:
            m_backend->read(done);
            break;
        case Kind::Write:
            m_backend->write(next.value, done);
            break;
        case Kind::Remove:
            m_backend->remove(done);
            break;
        }
    }
    // A load that waited for a store found unreachable meanwhile answers from the session.
    if (m_unavailable && m_readWanted) {
        m_readWanted = false;
        finishLoad(std::nullopt, false);
    }
}

void CredentialStore::answered(
    const Request &request, CredentialBackend::Outcome outcome, const QString &value)
{
    using Outcome = CredentialBackend::Outcome;
    m_inFlight.reset();
    if (request.kind == Kind::Read) {
        readAnswered(outcome, value);
        pump();
        return;
    }
    switch (outcome) {
    case Outcome::Ok:
    case Outcome::NotFound:
        m_stored = request.value;
        m_readDismissed = false; // the store's content is known now
        m_dismissedWrite.reset();
        // The old copy leaves the preferences only now that the store holds the key.
        if (request.migrate && m_prefs
            && m_prefs->string(kLegacyPreferenceKey) == std::optional<QString>(request.value))
            m_prefs->remove(kLegacyPreferenceKey);
        break;
    case Outcome::Dismissed:
        m_dismissedWrite = request.value;
        noteDismissed(request.kind);
        break;
    case Outcome::Unavailable:
        m_stored = m_waiting ? m_waiting->value : request.value;
        m_waiting.reset();
        noteUnavailable();
        break;
    }
    pump();
}

void CredentialStore::readAnswered(CredentialBackend::Outcome outcome, const QString &value)
{
    using Outcome = CredentialBackend::Outcome;
    switch (outcome) {
    case Outcome::Ok:
    case Outcome::NotFound:
        m_stored = outcome == Outcome::Ok ? value : QString();
        finishLoad(m_stored, true);
        break;
    case Outcome::Dismissed:
        m_readDismissed = true;
        noteDismissed(Kind::Read);
        finishLoad(std::nullopt, false);
        break;
    case Outcome::Unavailable:
        noteUnavailable();
        finishLoad(std::nullopt, false);
        break;
    }
}

void CredentialStore::finishLoad(std::optional<QString> fromStore, bool storeUsable)
{
    // A change asked for while the read was out is newer than what the store said.
    if (m_waiting) {
        deliver(m_waiting->value);
        return;
    }
    if (m_unavailable && fromStore) {
        deliver(*fromStore);
        return;
    }
    if (fromStore && !fromStore->isEmpty()) {
        // A copy left in the preferences would come back as the key once this one is
        // deleted, and it is a secret in a plain file: the store's key wins.
        if (m_prefs->contains(kLegacyPreferenceKey))
            m_prefs->remove(kLegacyPreferenceKey);
        deliver(*fromStore);
        return;
    }
    const QString legacy = m_prefs->string(kLegacyPreferenceKey).value_or(QString());
    if (!legacy.isEmpty()) {
        // The legacy value moves into the store; it leaves the preferences only once the store
        // has confirmed. Until then, and without a store, it stays where it is and serves.
        if (storeUsable)
            m_waiting = Request {Kind::Write, legacy, true};
        else if (m_unavailable)
            m_stored = legacy;
        deliver(legacy);
        pump();
        return;
    }
    deliver(QString());
}

void CredentialStore::deliver(const QString &key)
{
    // Loading lasts until the key is announced, so nobody starts without it meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            m_loading = false;
            emit apiKeyLoaded(key);
        },
        Qt::QueuedConnection);
}

// ---- the system keychain ---------------------------------------------------------------------

namespace {

const QString kKeychainKey = QStringLiteral("bridge-api-key");
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QString kSecretServicePath = QStringLiteral("/org/freedesktop/secrets");

class KeychainCredentialBackend final : public CredentialBackend
{
public:
    void read(Reply done) override { start(Kind::Read, QString(), std::move(done)); }
    void write(const QString &value, Reply done) override
    {
        start(Kind::Write, value, std::move(done));
    }
    void remove(Reply done) override { start(Kind::Remove, QString(), std::move(done)); }

private:
    enum class Kind { Read, Write, Remove };

    // QtKeychain queues its jobs in one process-wide executor that belongs to the thread which
    // used it first and is not safe to use from several threads, so every job is made, started
    // and answered on the thread of m_replies, always on a later turn of its event loop. There
    // is no time bound: a locked keyring answers once its user has unlocked it (or dismissed
    // the prompt), and nothing waits for it meanwhile.
    void start(Kind kind, const QString &value, Reply done)
    {
        QMetaObject::invokeMethod(
            &m_replies,
            [this, kind, value, done = std::move(done)] {
                const QString service = QStringLiteral(LANTERLY_APP_ID);
                QKeychain::Job *job = nullptr;
                const char *what = "";
                switch (kind) {
                case Kind::Read:
                    job = new QKeychain::ReadPasswordJob(service);
                    what = "read";
                    break;
                case Kind::Write: {
                    auto *write = new QKeychain::WritePasswordJob(service);
                    write->setTextData(value);
                    job = write;
                    what = "write";
                    break;
                }
                case Kind::Remove:
                    job = new QKeychain::DeletePasswordJob(service);
                    what = "delete";
                    break;
                }
                job->setKey(kKeychainKey);
                job->setInsecureFallback(false);
                // The job deletes itself after finishing, also when the backend is gone by
                // then; the answer is copied out while it is still alive.
                job->setAutoDelete(true);
                QObject::connect(job, &QKeychain::Job::finished, &m_replies,
                    [this, kind, done, what](QKeychain::Job *j) {
                        const Outcome outcome = outcomeOf(j, what);
                        QString secret;
                        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j);
                            read && outcome == Outcome::Ok)
                            secret = read->textData();
                        if (kind == Kind::Read && outcome == Outcome::NotFound)
                            lockedOrMissing(done);
                        else if (kind != Kind::Read && outcome == Outcome::Unavailable)
                            refusedOrUnavailable(done);
                        else
                            done(outcome, secret);
                    });
                job->start();
            },
            Qt::QueuedConnection);
    }

    static Outcome outcomeOf(const QKeychain::Job *job, const char *what)
    {
        switch (job->error()) {
        case QKeychain::NoError:
            return Outcome::Ok;
        case QKeychain::EntryNotFound:
            return Outcome::NotFound;
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
            consoleLine(QStringLiteral("Credential store: the %1 request was refused: %2")
                            .arg(QLatin1String(what), job->errorString()));
            return Outcome::Dismissed;
        default:
            // The backend's own description names the failure, never the secret.
            consoleLine(QStringLiteral("Credential store: %1 failed: %2")
                            .arg(QLatin1String(what), job->errorString()));
            return Outcome::Unavailable;
        }
    }

    // A keyring whose unlock prompt the user dismissed answers a read through libsecret as if
    // nothing were stored. The Secret Service tells, without a prompt, whether an item of ours
    // is there behind the lock: then the read was refused, not empty.
    void lockedOrMissing(const Reply &done)
    {
        [[maybe_unused]] static const QMetaType attributes
            = qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage search = QDBusMessage::createMethodCall(kSecretService, kSecretServicePath,
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        search.setAutoStartService(false); // asks a running store only, never starts one
        search << QVariant::fromValue(
            QMap<QString, QString> {{QStringLiteral("server"), QStringLiteral(LANTERLY_APP_ID)},
                {QStringLiteral("user"), kKeychainKey}});
        ask(search, [done](const QDBusMessage &reply) {
            const bool locked = reply.type() == QDBusMessage::ReplyMessage
                && reply.arguments().size() == 2
                && !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
            done(locked ? Outcome::Dismissed : Outcome::NotFound, QString());
        });
    }

    // A store or delete that failed although a Secret Service runs: with no keyring to put the
    // item in (the prompt for a new one was dismissed), or with the keyring still locked, the
    // user refused; the store is there and is asked again later.
    void refusedOrUnavailable(const Reply &done)
    {
        QDBusMessage alias = QDBusMessage::createMethodCall(kSecretService, kSecretServicePath,
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        alias.setAutoStartService(false);
        alias << QStringLiteral("default");
        ask(alias, [this, done](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                done(Outcome::Unavailable, QString());
                return;
            }
            const QString collection
                = qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
            if (collection.isEmpty() || collection == QLatin1String("/")) {
                done(Outcome::Dismissed, QString());
                return;
            }
            QDBusMessage locked = QDBusMessage::createMethodCall(kSecretService, collection,
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            locked.setAutoStartService(false);
            locked << QStringLiteral("org.freedesktop.Secret.Collection")
                   << QStringLiteral("Locked");
            ask(locked, [done](const QDBusMessage &answer) {
                const bool isLocked = answer.type() == QDBusMessage::ReplyMessage
                    && !answer.arguments().isEmpty()
                    && qdbus_cast<QDBusVariant>(answer.arguments().constFirst()).variant().toBool();
                done(isLocked ? Outcome::Dismissed : Outcome::Unavailable, QString());
            });
        });
    }

    // Sends message on the session bus and hands its reply (or error) to then, on this
    // backend's thread; nothing waits for it.
    void ask(const QDBusMessage &message, std::function<void(const QDBusMessage &)> then)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus a call never finishes: its watcher would wait for ever and the
        // request behind it would never be answered. The error comes on a later turn, as a
        // reply would.
        if (!bus.isConnected()) {
            const QDBusMessage error = message.createErrorReply(bus.lastError());
            QMetaObject::invokeMethod(
                &m_replies, [then = std::move(then), error] { then(error); }, Qt::QueuedConnection);
            return;
        }
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), &m_replies);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_replies,
            [then = std::move(then)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                then(w->reply());
            });
    }

    QObject m_replies;
};

} // namespace

std::unique_ptr<CredentialBackend> makeKeychainCredentialBackend()
{
    return std::make_unique<KeychainCredentialBackend>();
}
