#include "CredentialStore.h"

#include "LanterlyConfig.h"
#include "Preferences.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString kLegacyPreferenceKey = QStringLiteral("bridgeUser");

} // namespace

// ---- in-memory backend -----------------------------------------------------------------------

CredentialBackend::Outcome InMemoryCredentialBackend::read(QString &value)
{
    if (!available)
        return Outcome::Unavailable;
    if (!stored)
        return Outcome::NotFound;
    value = *stored;
    return Outcome::Ok;
}

CredentialBackend::Outcome InMemoryCredentialBackend::write(const QString &value)
{
    if (!available)
        return Outcome::Unavailable;
    stored = value;
    return Outcome::Ok;
}

CredentialBackend::Outcome InMemoryCredentialBackend::remove()
{
    if (!available)
        return Outcome::Unavailable;
    if (!stored)
        return Outcome::NotFound;
    stored.reset();
    return Outcome::Ok;
}

// ---- the stored API key ----------------------------------------------------------------------

CredentialStore &CredentialStore::standard()
{
    static CredentialStore store(makeKeychainCredentialBackend());
    return store;
}

void CredentialStore::setStandardBackendForTesting(std::unique_ptr<CredentialBackend> backend)
{
    standard().setBackend(backend ? std::move(backend) : makeKeychainCredentialBackend());
}

CredentialStore::CredentialStore(std::unique_ptr<CredentialBackend> backend)
    : m_backend(std::move(backend))
{
}

CredentialStore::~CredentialStore() = default;

void CredentialStore::setBackend(std::unique_ptr<CredentialBackend> backend)
{
    m_backend = std::move(backend);
    m_cached.reset();
    m_unavailable = false;
    m_noticeGiven = false;
}

void CredentialStore::setNoticeHandler(std::function<void(const QString &)> handler)
{
    m_notice = std::move(handler);
    // A store found unreachable before anyone listened is still told, once.
    if (m_unavailable)
        noteUnavailable();
}

void CredentialStore::noteUnavailable()
{
    m_unavailable = true;
    if (m_noticeGiven || !m_notice)
        return;
    m_noticeGiven = true;
    m_notice(QCoreApplication::translate("CredentialStore",
        "No credential store is available: the bridge key will "
        "not be remembered after Lanterly quits."));
}

QString CredentialStore::loadApiKey(Preferences &prefs)
{
    // Without a store, what this session stored or deleted since is the latest word.
    if (m_unavailable && m_cached)
        return *m_cached;
    if (!m_unavailable) {
        QString value;
        switch (m_backend->read(value)) {
        case CredentialBackend::Outcome::Ok:
            if (!value.isEmpty()) {
                m_cached = value;
                // A copy left in the preferences would come back as the key once this one is
                // deleted, and it is a secret in a plain file: the store's key wins.
                if (prefs.contains(kLegacyPreferenceKey))
                    prefs.remove(kLegacyPreferenceKey);
                return value;
            }
            break;
        case CredentialBackend::Outcome::NotFound:
            break;
        case CredentialBackend::Outcome::Unavailable:
            noteUnavailable();
            break;
        }
    }

    const std::optional<QString> legacy = prefs.string(kLegacyPreferenceKey);
    if (legacy && !legacy->isEmpty()) {
        // The legacy value leaves the preferences only once the store holds it; while no store
        // is reachable it stays where it is and serves this session.
        if (!m_unavailable) {
            if (m_backend->write(*legacy) == CredentialBackend::Outcome::Ok)
                prefs.remove(kLegacyPreferenceKey);
            else
                noteUnavailable();
        }
        m_cached = *legacy;
        return *legacy;
    }

    if (!m_unavailable)
        m_cached = QString();
    return {};
}

void CredentialStore::storeApiKey(const QString &key)
{
    if (key.isEmpty()) {
        deleteApiKey();
        return;
    }
    if (m_cached && *m_cached == key)
        return;
    if (!m_unavailable && m_backend->write(key) != CredentialBackend::Outcome::Ok)
        noteUnavailable();
    m_cached = key;
}

void CredentialStore::deleteApiKey()
{
    if (m_cached && m_cached->isEmpty())
        return;
    if (!m_unavailable && m_backend->remove() == CredentialBackend::Outcome::Unavailable)
        noteUnavailable();
    m_cached = QString();
}

// ---- the system keychain ---------------------------------------------------------------------

namespace {

// A store that has not answered by then is treated as unreachable for the rest of the session.
constexpr int kKeychainTimeoutMs = 10'000;

const QString kKeychainKey = QStringLiteral("bridge-api-key");

enum class JobKind { Read, Write, Remove };

struct JobResult
{
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QString text;
};

// Creates and starts one job; must run on the application's main thread. QtKeychain queues
// its jobs in one process-wide executor that belongs to the thread which used it first and is
// not safe to use from several threads, so every job lives on the main thread.
template<typename Done>
void startJob(JobKind kind, const QString &secret, QObject *context, Done done)
{
    QKeychain::Job *job = nullptr;
    const QString service = QStringLiteral(LANTERLY_APP_ID);
    switch (kind) {
    case JobKind::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case JobKind::Write: {
        auto *write = new QKeychain::WritePasswordJob(service);
        write->setTextData(secret);
        job = write;
        break;
    }
    case JobKind::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setKey(kKeychainKey);
    job->setInsecureFallback(false);
    // The job deletes itself after finishing, also when nobody waits for it any more (after a
    // time-out); its result is copied out while it is still alive.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *j) {
        JobResult result;
        result.finished = true;
        result.error = j->error();
        result.errorText = j->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            result.text = read->textData();
        done(result);
    });
    job->start();
}

JobResult runJob(JobKind kind, const QString &secret)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return {};

    if (QThread::currentThread() == app->thread()) {
        // Waits in a local event loop so the job (and the rest of the application) can make
        // progress; user input waits until the store has answered.
        JobResult result;
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        startJob(kind, secret, &loop, [&result, &loop](const JobResult &r) {
            result = r;
            loop.quit();
        });
        timeout.start(kKeychainTimeoutMs);
        if (!result.finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        return result;
    }

    // Any other thread hands the job to the main thread and blocks until it has finished.
    struct Shared
    {
        QSemaphore done;
        JobResult result;
    };
    auto shared = std::make_shared<Shared>();
    QMetaObject::invokeMethod(
        app,
        [shared, kind, secret, app] {
            startJob(kind, secret, app, [shared](const JobResult &r) {
                shared->result = r;
                shared->done.release();
            });
        },
        Qt::QueuedConnection);
    if (!shared->done.tryAcquire(1, kKeychainTimeoutMs))
        return {};
    return shared->result;
}

class KeychainCredentialBackend final : public CredentialBackend
{
public:
    Outcome read(QString &value) override
    {
        const JobResult r = runJob(JobKind::Read, QString());
        const Outcome outcome = outcomeOf(r, "read");
        if (outcome == Outcome::Ok)
            value = r.text;
        return outcome;
    }
    Outcome write(const QString &value) override
    {
        return outcomeOf(runJob(JobKind::Write, value), "write");
    }
    Outcome remove() override { return outcomeOf(runJob(JobKind::Remove, QString()), "delete"); }

private:
    static Outcome outcomeOf(const JobResult &r, const char *what)
    {
        if (!r.finished) {
            QTextStream(stdout) << "Credential store: no answer to a " << what << " request within "
                                << kKeychainTimeoutMs / 1000 << " s" << Qt::endl;
            return Outcome::Unavailable;
        }
        switch (r.error) {
        case QKeychain::NoError:
            return Outcome::Ok;
        case QKeychain::EntryNotFound:
            return Outcome::NotFound;
        default:
            // The backend's own description names the failure, never the secret.
            QTextStream(stdout) << "Credential store: " << what << " failed: " << r.errorText
                                << Qt::endl;
            return Outcome::Unavailable;
        }
    }
};

} // namespace

std::unique_ptr<CredentialBackend> makeKeychainCredentialBackend()
{
    return std::make_unique<KeychainCredentialBackend>();
}
