#include "PostedWork.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Keys are compared with QVERIFY(a == b) throughout: a failing QCOMPARE would print them.

namespace {

using Outcome = CredentialBackend::Outcome;

const QString kKey = QStringLiteral("3rUxn0tAr3alK3y-9f2c1d");
const QString kLegacyKey = QStringLiteral("legacyK3y-from-an-older-version");
const QString kThirdKey = QStringLiteral("th1rdK3y-0f-a-n3w-pairing");

// Lets queued answers of the in-memory backend arrive.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void loadAndMigrate_data();
    void loadAndMigrate();
    void migrationIsAllOrNothing_data();
    void migrationIsAllOrNothing();
    void loadAnswersLaterNeverInPlace();
    void lockedKeyringIsWaitedFor();
    void oneWriteInFlightLatestWins();
    void deleteTakesItsTurnWithWrites();
    void storeSkipsIdenticalWrites();
    void storeEmptyKeyDeletes();
    void dismissedReadIsToldOnceAndRetried();
    void dismissedWriteIsNotRepeated();
    void unavailableStoreKeepsKeyForSessionOnly();
    void noticeGivenToALateHandler();
    void deleteApiKey();
    void deleteWithoutStoreForgetsSessionKey();

private:
    QString prefsPath() const { return m_dir->filePath("preferences.json"); }
    QByteArray prefsOnDisk() const
    {
        QFile f(prefsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A store over an in-memory backend that the test keeps a handle on.
    std::unique_ptr<CredentialStore> makeStore(InMemoryCredentialBackend *&backend)
    {
        auto owned = std::make_unique<InMemoryCredentialBackend>();
        backend = owned.get();
        auto store = std::make_unique<CredentialStore>(std::move(owned));
        store->setNoticeHandler([this](const QString &text) { m_notices << text; });
        return store;
    }
    // Loads and waits for the key (the backend answers on its own).
    QString load(CredentialStore &store)
    {
        QSignalSpy spy(&store, &CredentialStore::apiKeyLoaded);
        store.loadApiKey(*m_prefs);
        if (!spy.wait(5000))
            return QStringLiteral("<nothing loaded>");
        settle();
        return spy.first().first().toString();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_prefs;
    QStringList m_notices;
};

void TestCredentialStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefs = std::make_unique<Preferences>(prefsPath());
    m_notices.clear();
}

// What start-up's load gives, and where the key lives afterwards, for each combination of a
// key in the store and a value under "bridgeUser" in the preferences.
void TestCredentialStore::loadAndMigrate_data()
{
    QTest::addColumn<bool>("storeAvailable");
    QTest::addColumn<QString>("inStore"); // "" = nothing stored
    QTest::addColumn<QVariant>("legacy"); // invalid = no "bridgeUser" key
    QTest::addColumn<QString>("expected"); // the loaded key
    QTest::addColumn<QString>("storeAfter"); // "" = nothing stored
    QTest::addColumn<bool>("legacyRemains"); // "bridgeUser" still in the preferences
    QTest::addColumn<int>("notices");

    const QVariant none;
    QTest::newRow("nothing anywhere") << true << "" << none << ""
                                      << "" << false << 0;
    QTest::newRow("key in store") << true << kKey << none << kKey << kKey << false << 0;
    QTest::newRow("legacy text moves into the store")
        << true << "" << QVariant(kLegacyKey) << kLegacyKey << kLegacyKey << false << 0;
    QTest::newRow("store wins over a stale legacy copy, which goes")
        << true << kKey << QVariant(kLegacyKey) << kKey << kKey << false << 0;
    QTest::newRow("legacy number is no key") << true << "" << QVariant(qint64(12345)) << ""
                                             << "" << true << 0;
    QTest::newRow("legacy Boolean is no key") << true << "" << QVariant(true) << ""
                                              << "" << true << 0;
    QTest::newRow("legacy empty text is no key") << true << "" << QVariant(QString("")) << ""
                                                 << "" << true << 0;
    QTest::newRow("no store, legacy serves the session and stays")
        << false << "" << QVariant(kLegacyKey) << kLegacyKey << "" << true << 1;
    QTest::newRow("no store, nothing") << false << "" << none << ""
                                       << "" << false << 1;
}

void TestCredentialStore::loadAndMigrate()
{
    QFETCH(bool, storeAvailable);
    QFETCH(QString, inStore);
    QFETCH(QVariant, legacy);
    QFETCH(QString, expected);
    QFETCH(QString, storeAfter);
    QFETCH(bool, legacyRemains);
    QFETCH(int, notices);

    if (legacy.typeId() == QMetaType::QString)
        m_prefs->setString("bridgeUser", legacy.toString());
    else if (legacy.typeId() == QMetaType::LongLong)
        m_prefs->setInteger("bridgeUser", legacy.toLongLong());
    else if (legacy.typeId() == QMetaType::Bool)
        m_prefs->setBoolean("bridgeUser", legacy.toBool());
    QVERIFY(m_prefs->flush()); // the legacy value is on disk, as an earlier version left it

    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    if (!inStore.isEmpty())
        backend->stored = inStore;
    backend->available = storeAvailable;

    const QString loaded = load(*store);
    QVERIFY2(loaded == expected, "loaded key differs");
    QVERIFY(!store->hasPendingRequests());
    QVERIFY2(backend->stored.value_or(QString()) == storeAfter, "stored key differs");
    QCOMPARE(m_prefs->contains("bridgeUser"), legacyRemains);
    QCOMPARE(m_notices.size(), notices);
    QCOMPARE(store->isPersistent(), storeAvailable);

    // What the preferences say on disk agrees with what they say in memory.
    QCOMPARE(Preferences(prefsPath()).contains("bridgeUser"), legacyRemains);
    if (!legacyRemains)
        QVERIFY(!prefsOnDisk().contains(kLegacyKey.toUtf8()));
    QVERIFY(!prefsOnDisk().contains(kKey.toUtf8()));
}

// The legacy value is the session's key at once, and leaves the preferences only after the
// store has confirmed the write.
void TestCredentialStore::migrationIsAllOrNothing_data()
{
    QTest::addColumn<std::optional<Outcome>>("writeFailure");
    QTest::addColumn<bool>("legacyRemains");
    QTest::addColumn<bool>("persistent");
    QTest::newRow("written") << std::optional<Outcome>() << false << true;
    QTest::newRow("store unreachable")
        << std::optional<Outcome>(Outcome::Unavailable) << true << false;
    QTest::newRow("prompt dismissed") << std::optional<Outcome>(Outcome::Dismissed) << true << true;
}

void TestCredentialStore::migrationIsAllOrNothing()
{
    QFETCH(std::optional<Outcome>, writeFailure);
    QFETCH(bool, legacyRemains);
    QFETCH(bool, persistent);

    m_prefs->setString("bridgeUser", kLegacyKey);
    QVERIFY(m_prefs->flush()); // on disk, as an earlier version left it
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->hold = true;
    QSignalSpy loaded(store.get(), &CredentialStore::apiKeyLoaded);

    store->loadApiKey(*m_prefs);
    backend->answer(); // nothing stored
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(loaded.first().first().toString() == kLegacyKey);
    // The write is on its way; the old copy stays until it is confirmed.
    QCOMPARE(backend->held(), 1);
    QCOMPARE(backend->writes, 1);
    QVERIFY(m_prefs->string("bridgeUser") == kLegacyKey);

    backend->answer(writeFailure);
    settle();
    QCOMPARE(m_prefs->contains("bridgeUser"), legacyRemains);
    QCOMPARE(Preferences(prefsPath()).contains("bridgeUser"), legacyRemains);
    QCOMPARE(m_notices.size(), writeFailure ? 1 : 0);
    QCOMPARE(store->isPersistent(), persistent);

    // The session goes on with the key; the same write is not tried again at every poll.
    store->storeApiKey(kLegacyKey);
    settle();
    QCOMPARE(backend->writes, 1);
    QCOMPARE(m_notices.size(), writeFailure ? 1 : 0);
}

// The key is announced on a later turn of the event loop, also when it is known already.
void TestCredentialStore::loadAnswersLaterNeverInPlace()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    store->storeApiKey(kKey);
    settle();
    QSignalSpy loaded(store.get(), &CredentialStore::apiKeyLoaded);
    store->loadApiKey(*m_prefs);
    QVERIFY(store->isLoading());
    QCOMPARE(loaded.size(), 0);
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(loaded.first().first().toString() == kKey);
    QCOMPARE(backend->reads, 0); // what this session wrote is known without asking
}

// A locked keyring answers after its user unlocked it, minutes later or never: the store
// waits without a bound, says nothing meanwhile, and takes the answer whenever it comes.
void TestCredentialStore::lockedKeyringIsWaitedFor()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->stored = kKey;
    backend->hold = true;
    QSignalSpy loaded(store.get(), &CredentialStore::apiKeyLoaded);

    store->loadApiKey(*m_prefs);
    store->loadApiKey(*m_prefs); // a second ask joins the first
    QTRY_COMPARE(backend->held(), 1);
    // An answer given without the keyring would be posted before these markers run.
    QVERIFY(drainPostedWork());
    QCOMPARE(loaded.size(), 0);
    QVERIFY(store->isLoading());
    QCOMPARE(backend->reads, 1);
    QVERIFY(m_notices.isEmpty());
    QVERIFY(store->isPersistent());

    backend->answer();
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(loaded.first().first().toString() == kKey);
    QVERIFY(!store->isLoading());

    // A keyring that never answers at all: the store goes away with its request still out.
    InMemoryCredentialBackend *never = nullptr;
    auto waiting = makeStore(never);
    never->hold = true;
    waiting->loadApiKey(*m_prefs);
    waiting->storeApiKey(kKey);
    QCOMPARE(never->held(), 1);
    waiting.reset();
    settle();
}

// Many stores while the keyring has not answered (a prompt is open): one request reaches it,
// the newest value follows, and values that are already there or on their way are skipped.
void TestCredentialStore::oneWriteInFlightLatestWins()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->hold = true;

    for (int poll = 0; poll < 15; ++poll)
        store->storeApiKey(kKey);
    QCOMPARE(backend->held(), 1);
    QCOMPARE(backend->writes, 1);

    // Newer values replace each other while they wait; only the last one is written.
    store->storeApiKey(kLegacyKey);
    store->storeApiKey(kThirdKey);
    store->storeApiKey(kLegacyKey);
    QCOMPARE(backend->writes, 1);
    backend->answer();
    settle();
    QCOMPARE(backend->writes, 2);
    QVERIFY(backend->stored == kKey);
    backend->answer();
    settle();
    QVERIFY(backend->stored == kLegacyKey);
    QVERIFY(!store->hasPendingRequests());

    // Back to the value on its way: what waited behind it is dropped.
    store->storeApiKey(kThirdKey);
    store->storeApiKey(kKey);
    store->storeApiKey(kThirdKey);
    QCOMPARE(backend->writes, 3);
    backend->answer();
    settle();
    QCOMPARE(backend->writes, 3);
    QVERIFY(backend->stored == kThirdKey);
    QVERIFY(!store->hasPendingRequests());

    store->storeApiKey(kThirdKey);
    QCOMPARE(backend->writes, 3);
    QVERIFY(m_notices.isEmpty());
}

void TestCredentialStore::deleteTakesItsTurnWithWrites()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->hold = true;

    store->storeApiKey(kKey);
    store->deleteApiKey();
    QCOMPARE(backend->removes, 0); // waits for the write
    backend->answer();
    settle();
    QCOMPARE(backend->removes, 1);
    backend->answer();
    settle();
    QVERIFY(!backend->stored.has_value());

    // A delete followed by a store: the store wins, the delete is never sent.
    store->storeApiKey(kKey);
    store->deleteApiKey();
    store->storeApiKey(kLegacyKey);
    backend->answer();
    settle();
    backend->answer();
    settle();
    QCOMPARE(backend->removes, 1);
    QVERIFY(backend->stored == kLegacyKey);
}

// The key is stored after every successful light fetch; the store sees only real changes.
void TestCredentialStore::storeSkipsIdenticalWrites()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->stored = kKey;

    QVERIFY(load(*store) == kKey);
    for (int i = 0; i < 5; ++i)
        store->storeApiKey(kKey);
    QCOMPARE(backend->writes, 0);

    store->storeApiKey(kLegacyKey);
    store->storeApiKey(kLegacyKey);
    settle();
    store->storeApiKey(kLegacyKey);
    QCOMPARE(backend->writes, 1);
    QVERIFY(backend->stored == kLegacyKey);

    // Without a load first, the first store still writes.
    InMemoryCredentialBackend *fresh = nullptr;
    auto other = makeStore(fresh);
    other->storeApiKey(kKey);
    other->storeApiKey(kKey);
    settle();
    other->storeApiKey(kKey);
    QCOMPARE(fresh->writes, 1);
    QCOMPARE(fresh->reads, 0);
}

void TestCredentialStore::storeEmptyKeyDeletes()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->stored = kKey;
    store->storeApiKey(QString());
    settle();
    QVERIFY(!backend->stored.has_value());
    QCOMPARE(backend->writes, 0);
    QVERIFY(load(*store).isEmpty());
}

// A dismissed unlock prompt: said once, the key is "" for now, and the read is tried again
// when asked to (the next connect), not before.
void TestCredentialStore::dismissedReadIsToldOnceAndRetried()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->stored = kKey;
    backend->hold = true;
    QSignalSpy loaded(store.get(), &CredentialStore::apiKeyLoaded);

    QVERIFY(!store->retryDismissed(true)); // nothing was dismissed
    store->loadApiKey(*m_prefs);
    backend->answer(Outcome::Dismissed);
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(loaded.first().first().toString().isEmpty());
    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.first().contains("not unlocked"), qPrintable(m_notices.first()));
    QVERIFY(store->isPersistent());

    QVERIFY(!store->retryDismissed(false)); // a connect that has a key needs no read
    settle();
    QCOMPARE(backend->reads, 1);

    QVERIFY(store->retryDismissed(true));
    QCOMPARE(backend->reads, 2);
    backend->answer();
    QTRY_COMPARE(loaded.size(), 2);
    QVERIFY(loaded.last().first().toString() == kKey);
    QVERIFY(!store->retryDismissed(true));
    QCOMPARE(m_notices.size(), 1);
}

// Cancel on the keyring's prompt for a new password must not bring the next prompt with the
// next poll: the same value waits for the next connect.
void TestCredentialStore::dismissedWriteIsNotRepeated()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->hold = true;

    store->storeApiKey(kKey);
    backend->answer(Outcome::Dismissed);
    settle();
    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.first().contains("not saved"), qPrintable(m_notices.first()));
    for (int poll = 0; poll < 15; ++poll)
        store->storeApiKey(kKey);
    QCOMPARE(backend->writes, 1);
    QVERIFY(!store->hasPendingRequests());

    QVERIFY(!store->retryDismissed(true)); // it was a write: nothing to read
    store->storeApiKey(kKey);
    QCOMPARE(backend->writes, 2);
    backend->answer();
    settle();
    QVERIFY(backend->stored == kKey);
    QCOMPARE(m_notices.size(), 1);
}

void TestCredentialStore::unavailableStoreKeepsKeyForSessionOnly()
{
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->available = false;

    QVERIFY(load(*store).isEmpty());
    store->storeApiKey(kKey);
    store->storeApiKey(kLegacyKey);
    store->deleteApiKey();
    store->storeApiKey(kKey);
    settle();

    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.first().contains("will not be remembered"), qPrintable(m_notices.first()));
    QVERIFY(!m_notices.first().contains(kKey));
    QVERIFY(!store->isPersistent());
    // The session's key is still there for this run ...
    QVERIFY(load(*store) == kKey);
    // ... and never reached the preferences or the store.
    QVERIFY(!m_prefs->contains("bridgeUser"));
    QVERIFY(!prefsOnDisk().contains(kKey.toUtf8()));
    QVERIFY(!prefsOnDisk().contains(kLegacyKey.toUtf8()));
    QVERIFY(!backend->stored.has_value());
    // One failed answer is enough: the store is not asked again this session.
    QCOMPARE(backend->reads + backend->writes + backend->removes, 1);
}

void TestCredentialStore::noticeGivenToALateHandler()
{
    auto owned = std::make_unique<InMemoryCredentialBackend>();
    owned->available = false;
    CredentialStore store(std::move(owned));
    QSignalSpy loaded(&store, &CredentialStore::apiKeyLoaded);
    store.loadApiKey(*m_prefs);
    QTRY_COMPARE(loaded.size(), 1);

    store.setNoticeHandler([this](const QString &text) { m_notices << text; });
    QCOMPARE(m_notices.size(), 1);
    store.setNoticeHandler([this](const QString &text) { m_notices << text; });
    store.storeApiKey(kKey);
    settle();
    QCOMPARE(m_notices.size(), 1);
}

void TestCredentialStore::deleteApiKey()
{
    m_prefs->setString("bridgeUser", kLegacyKey);
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    QVERIFY(load(*store) == kLegacyKey);

    store->deleteApiKey();
    settle();
    QVERIFY(!backend->stored.has_value());
    QCOMPARE(backend->removes, 1);
    store->deleteApiKey(); // already gone: the store is not asked again
    QCOMPARE(backend->removes, 1);

    // The migrated legacy value does not come back at the next start.
    InMemoryCredentialBackend *nextBackend = nullptr;
    auto nextStart = makeStore(nextBackend);
    nextBackend->stored = backend->stored;
    QVERIFY(load(*nextStart).isEmpty());

    // Deleting a key that was never there is fine.
    InMemoryCredentialBackend *emptyBackend = nullptr;
    auto empty = makeStore(emptyBackend);
    empty->deleteApiKey();
    settle();
    QCOMPARE(emptyBackend->removes, 1);
    QVERIFY(empty->isPersistent());
    QVERIFY(m_notices.isEmpty());

    // After a delete, storing the same key again writes it.
    store->storeApiKey(kLegacyKey);
    settle();
    QVERIFY(backend->stored == kLegacyKey);
}

void TestCredentialStore::deleteWithoutStoreForgetsSessionKey()
{
    m_prefs->setString("bridgeUser", kLegacyKey);
    InMemoryCredentialBackend *backend = nullptr;
    auto store = makeStore(backend);
    backend->available = false;
    QVERIFY(load(*store) == kLegacyKey);
    store->deleteApiKey();
    QVERIFY(load(*store).isEmpty());
}

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
