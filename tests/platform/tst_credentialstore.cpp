#include "CredentialStore.h"
#include "Preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Keys are compared with QVERIFY(a == b) throughout: a failing QCOMPARE would print them.

namespace {

using Outcome = CredentialBackend::Outcome;

// An in-memory store whose answers can be scripted per operation, counting every call.
class ScriptedBackend final : public CredentialBackend
{
public:
    Outcome read(QString &value) override
    {
        ++reads;
        return readOutcome ? *readOutcome : memory.read(value);
    }
    Outcome write(const QString &value) override
    {
        ++writes;
        return writeOutcome ? *writeOutcome : memory.write(value);
    }
    Outcome remove() override
    {
        ++removes;
        return memory.remove();
    }
    void setAvailable(bool available) { memory.available = available; }

    InMemoryCredentialBackend memory;
    std::optional<Outcome> readOutcome;
    std::optional<Outcome> writeOutcome;
    int reads = 0;
    int writes = 0;
    int removes = 0;
};

const QString kKey = QStringLiteral("3rUxn0tAr3alK3y-9f2c1d");
const QString kLegacyKey = QStringLiteral("legacyK3y-from-an-older-version");

} // namespace

class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void loadAndMigrate_data();
    void loadAndMigrate();
    void failedMigrationWriteKeepsLegacyValue();
    void storeSkipsIdenticalWrites();
    void storeEmptyKeyDeletes();
    void unavailableStoreKeepsKeyForSessionOnly();
    void noticeGivenToALateHandler();
    void deleteApiKey();
    void deleteWithoutStoreForgetsSessionKey();
    void standardStoreTakesTestBackend();

private:
    QString prefsPath() const { return m_dir->filePath("preferences.json"); }
    QByteArray prefsOnDisk() const
    {
        QFile f(prefsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    CredentialStore makeStore(ScriptedBackend *&backend)
    {
        auto owned = std::make_unique<ScriptedBackend>();
        backend = owned.get();
        return CredentialStore(std::move(owned));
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

    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    if (!inStore.isEmpty())
        backend->memory.stored = inStore;
    backend->setAvailable(storeAvailable);
    store.setNoticeHandler([this](const QString &text) { m_notices << text; });

    const QString loaded = store.loadApiKey(*m_prefs);
    QVERIFY2(loaded == expected, "loaded key differs");
    QVERIFY2(backend->memory.stored.value_or(QString()) == storeAfter, "stored key differs");
    QCOMPARE(m_prefs->contains("bridgeUser"), legacyRemains);
    QCOMPARE(m_notices.size(), notices);
    QCOMPARE(store.isPersistent(), storeAvailable);

    // What the preferences say on disk agrees with what they say in memory.
    QCOMPARE(Preferences(prefsPath()).contains("bridgeUser"), legacyRemains);
    if (!legacyRemains)
        QVERIFY(!prefsOnDisk().contains(kLegacyKey.toUtf8()));
    QVERIFY(!prefsOnDisk().contains(kKey.toUtf8()));
}

// The legacy value leaves the preferences only after the store has taken it.
void TestCredentialStore::failedMigrationWriteKeepsLegacyValue()
{
    m_prefs->setString("bridgeUser", kLegacyKey);
    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    backend->writeOutcome = Outcome::Unavailable;
    store.setNoticeHandler([this](const QString &text) { m_notices << text; });

    QVERIFY(store.loadApiKey(*m_prefs) == kLegacyKey);
    QVERIFY(m_prefs->string("bridgeUser") == kLegacyKey);
    QCOMPARE(m_notices.size(), 1);
    QVERIFY(!store.isPersistent());

    // The session goes on with the key; nothing more is tried against the store.
    store.storeApiKey(kLegacyKey);
    QCOMPARE(backend->writes, 1);
    QCOMPARE(m_notices.size(), 1);
}

// The key is stored after every successful light fetch; the store sees only real changes.
void TestCredentialStore::storeSkipsIdenticalWrites()
{
    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    backend->memory.stored = kKey;

    QVERIFY(store.loadApiKey(*m_prefs) == kKey);
    for (int i = 0; i < 5; ++i)
        store.storeApiKey(kKey);
    QCOMPARE(backend->writes, 0);

    store.storeApiKey(kLegacyKey);
    store.storeApiKey(kLegacyKey);
    QCOMPARE(backend->writes, 1);
    QVERIFY(backend->memory.stored == kLegacyKey);

    // Without a load first, the first store still writes.
    ScriptedBackend *fresh = nullptr;
    CredentialStore other = makeStore(fresh);
    other.storeApiKey(kKey);
    other.storeApiKey(kKey);
    QCOMPARE(fresh->writes, 1);
    QCOMPARE(fresh->reads, 0);
}

void TestCredentialStore::storeEmptyKeyDeletes()
{
    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    backend->memory.stored = kKey;
    store.storeApiKey(QString());
    QVERIFY(!backend->memory.stored.has_value());
    QCOMPARE(backend->writes, 0);
    QVERIFY(store.loadApiKey(*m_prefs).isEmpty());
}

void TestCredentialStore::unavailableStoreKeepsKeyForSessionOnly()
{
    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    backend->setAvailable(false);
    store.setNoticeHandler([this](const QString &text) { m_notices << text; });

    QVERIFY(store.loadApiKey(*m_prefs).isEmpty());
    store.storeApiKey(kKey);
    store.storeApiKey(kLegacyKey);
    store.deleteApiKey();
    store.storeApiKey(kKey);

    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.first().contains("will not be remembered"), qPrintable(m_notices.first()));
    QVERIFY(!m_notices.first().contains(kKey));
    QVERIFY(!store.isPersistent());
    // The session's key is still there for this run ...
    QVERIFY(store.loadApiKey(*m_prefs) == kKey);
    // ... and never reached the preferences or the store.
    QVERIFY(!m_prefs->contains("bridgeUser"));
    QVERIFY(!prefsOnDisk().contains(kKey.toUtf8()));
    QVERIFY(!prefsOnDisk().contains(kLegacyKey.toUtf8()));
    QVERIFY(!backend->memory.stored.has_value());
    // One failed answer is enough: the store is not asked again this session.
    QCOMPARE(backend->reads + backend->writes + backend->removes, 1);
}

void TestCredentialStore::noticeGivenToALateHandler()
{
    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    backend->readOutcome = Outcome::Unavailable;
    QVERIFY(store.loadApiKey(*m_prefs).isEmpty());

    store.setNoticeHandler([this](const QString &text) { m_notices << text; });
    QCOMPARE(m_notices.size(), 1);
    store.setNoticeHandler([this](const QString &text) { m_notices << text; });
    store.storeApiKey(kKey);
    QCOMPARE(m_notices.size(), 1);
}

void TestCredentialStore::deleteApiKey()
{
    m_prefs->setString("bridgeUser", kLegacyKey);
    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    QVERIFY(store.loadApiKey(*m_prefs) == kLegacyKey);

    store.deleteApiKey();
    QVERIFY(!backend->memory.stored.has_value());
    QCOMPARE(backend->removes, 1);
    store.deleteApiKey(); // already gone: the store is not asked again
    QCOMPARE(backend->removes, 1);

    // The migrated legacy value does not come back at the next start.
    ScriptedBackend *nextBackend = nullptr;
    CredentialStore nextStart = makeStore(nextBackend);
    nextBackend->memory.stored = backend->memory.stored;
    QVERIFY(nextStart.loadApiKey(*m_prefs).isEmpty());

    // Deleting a key that was never there is fine.
    ScriptedBackend *emptyBackend = nullptr;
    CredentialStore empty = makeStore(emptyBackend);
    empty.setNoticeHandler([this](const QString &text) { m_notices << text; });
    empty.deleteApiKey();
    QCOMPARE(emptyBackend->removes, 1);
    QVERIFY(empty.isPersistent());
    QVERIFY(m_notices.isEmpty());

    // After a delete, storing the same key again writes it.
    store.storeApiKey(kLegacyKey);
    QVERIFY(backend->memory.stored == kLegacyKey);
}

void TestCredentialStore::deleteWithoutStoreForgetsSessionKey()
{
    m_prefs->setString("bridgeUser", kLegacyKey);
    ScriptedBackend *backend = nullptr;
    CredentialStore store = makeStore(backend);
    backend->setAvailable(false);
    QVERIFY(store.loadApiKey(*m_prefs) == kLegacyKey);
    store.deleteApiKey();
    QVERIFY(store.loadApiKey(*m_prefs).isEmpty());
}

void TestCredentialStore::standardStoreTakesTestBackend()
{
    auto owned = std::make_unique<ScriptedBackend>();
    ScriptedBackend *backend = owned.get();
    backend->memory.stored = kKey;
    CredentialStore::setStandardBackendForTesting(std::move(owned));
    QVERIFY(CredentialStore::standard().loadApiKey(*m_prefs) == kKey);
    QCOMPARE(backend->reads, 1);

    // A new backend starts a new session: nothing cached from the last one.
    auto second = std::make_unique<ScriptedBackend>();
    ScriptedBackend *secondBackend = second.get();
    CredentialStore::setStandardBackendForTesting(std::move(second));
    QVERIFY(CredentialStore::standard().loadApiKey(*m_prefs).isEmpty());
    QCOMPARE(secondBackend->reads, 1);
}

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
