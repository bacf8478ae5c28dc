#include "CredentialStore.h"
#include "LanterlyConfig.h"
#include "Preferences.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The real credential store, end to end. Each test function runs in a child process of this
// executable inside a private D-Bus session (dbus-run-session) with its own gnome-keyring, its
// own HOME and XDG directories, so the user's keyring is never touched. The child starts the
// keyring unlocked with a non-empty password (an empty one would make it prompt).
//
// Keys are compared with QVERIFY(a == b) and the child's output is shown on failure; neither
// ever contains a key.

namespace {

const char *const kModeVariable = "LANTERLY_KEYRING_TEST_MODE";
const QString kKeyringPassword = QStringLiteral("lanterly-test-password");
const QString kKey = QStringLiteral("k3y-0f-th3-r3al-st0r3-7c1b");
const QString kOtherKey = QStringLiteral("an0th3r-k3y-0f-th3-st0r3-22aa");

QString mode()
{
    return qEnvironmentVariable(kModeVariable);
}

using Outcome = CredentialBackend::Outcome;

// Every file under dir whose bytes contain text.
QStringList filesContaining(const QString &dir, const QString &text)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
            found << f.fileName();
    }
    return found;
}

} // namespace

class TestKeychainIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip();
    void fromWorkerThread();
    void apiKeyMigratesIntoTheStore();
    void unreachableStoreIsUnavailable();

private:
    // Parent side: runs the current test function in a child process; true when it ran there.
    bool runInChild(bool withKeyring);
    // Child side: the keyring of the private session, unlocked.
    void startKeyring();

    QString m_dbusRunSession;
    QString m_keyringDaemon;
};

void TestKeychainIntegration::initTestCase()
{
    if (mode() == "keyring") {
        startKeyring();
        return;
    }
    if (!mode().isEmpty())
        return;
    m_dbusRunSession = QStandardPaths::findExecutable("dbus-run-session");
    m_keyringDaemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (m_dbusRunSession.isEmpty())
        QSKIP("dbus-run-session is not installed (package dbus-daemon)");
    if (m_keyringDaemon.isEmpty())
        QSKIP("gnome-keyring-daemon is not installed (package gnome-keyring)");
}

bool TestKeychainIntegration::runInChild(bool withKeyring)
{
    if (!mode().isEmpty())
        return false;

    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary directory");
    QDir(home.path()).mkpath("data");
    QDir(home.path()).mkpath("config");
    QDir(home.path()).mkpath("cache");
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(
        home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
        {"DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
            "KDE_SESSION_VERSION", "GNOME_KEYRING_CONTROL", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    env.insert(kModeVariable, withKeyring ? "keyring" : "no-bus");
    if (!withKeyring) // a session bus address that leads nowhere
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("run/no-bus"));

    const QString self = QCoreApplication::applicationFilePath();
    const QStringList testArgs {QString::fromLatin1(QTest::currentTestFunction())};
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (withKeyring)
        child.start(m_dbusRunSession, QStringList {"--"} << self << testArgs);
    else
        child.start(self, testArgs);
    const bool finished = child.waitForFinished(120'000);
    const QString output = QString::fromUtf8(child.readAll());
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    [&] {
        QVERIFY2(finished, qPrintable("child did not finish:\n" + output));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            qPrintable("child failed:\n" + output));
        QVERIFY2(!output.contains("SKIP"), qPrintable(output));
        QVERIFY2(output.contains(QString("PASS   : TestKeychainIntegration::%1()")
                                     .arg(QTest::currentTestFunction())),
            qPrintable(output));
        // The key never reaches the console.
        QVERIFY(!output.contains(kKey) && !output.contains(kOtherKey));
        // Nothing under the private home holds a key in the clear (the keyring file is
        // encrypted; no plain-text fallback was written).
        QVERIFY(filesContaining(home.path(), kKey).isEmpty());
        QVERIFY(filesContaining(home.path(), kOtherKey).isEmpty());
    }();
    return true;
}

void TestKeychainIntegration::startKeyring()
{
    QProcess unlock;
    unlock.setProcessChannelMode(QProcess::MergedChannels);
    unlock.start("gnome-keyring-daemon", {"--unlock", "--components=secrets"});
    QVERIFY(unlock.waitForStarted());
    unlock.write(kKeyringPassword.toUtf8());
    unlock.closeWriteChannel();
    QVERIFY2(unlock.waitForFinished(30'000) && unlock.exitCode() == 0,
        qPrintable(QString::fromUtf8(unlock.readAll())));

    // Registers the running daemon's secrets service on this session's bus.
    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start("gnome-keyring-daemon", {"--start", "--components=secrets"});
    QVERIFY2(start.waitForFinished(30'000) && start.exitCode() == 0,
        qPrintable(QString::fromUtf8(start.readAll())));
}

void TestKeychainIntegration::roundTrip()
{
    if (runInChild(true))
        return;

    auto backend = makeKeychainCredentialBackend();
    QString value;
    QCOMPARE(backend->read(value), Outcome::NotFound);
    // Deleting what is not there is no failure (Secret Service reports it as done).
    QVERIFY(backend->remove() != Outcome::Unavailable);

    QCOMPARE(backend->write(kKey), Outcome::Ok);
    QCOMPARE(backend->read(value), Outcome::Ok);
    QVERIFY(value == kKey);

    // It is really in the keyring, under the application's id.
    QProcess lookup;
    lookup.start("secret-tool", {"lookup", "server", LANTERLY_APP_ID, "user", "bridge-api-key"});
    if (lookup.waitForStarted()) {
        QVERIFY(lookup.waitForFinished(30'000));
        QVERIFY(QString::fromUtf8(lookup.readAllStandardOutput()).trimmed() == kKey);
    }

    // Storing replaces the item.
    QCOMPARE(backend->write(kOtherKey), Outcome::Ok);
    QCOMPARE(backend->read(value), Outcome::Ok);
    QVERIFY(value == kOtherKey);

    QCOMPARE(backend->remove(), Outcome::Ok);
    QCOMPARE(backend->read(value), Outcome::NotFound);
}

// Callers off the main thread (no event loop of their own) get the same answers.
void TestKeychainIntegration::fromWorkerThread()
{
    if (runInChild(true))
        return;

    auto backend = makeKeychainCredentialBackend();
    Outcome wrote = Outcome::Unavailable, read = Outcome::Unavailable,
            removed = Outcome::Unavailable;
    QString value;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        wrote = backend->write(kKey);
        read = backend->read(value);
        removed = backend->remove();
    }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60'000);
    QCOMPARE(wrote, Outcome::Ok);
    QCOMPARE(read, Outcome::Ok);
    QVERIFY(value == kKey);
    QCOMPARE(removed, Outcome::Ok);

    // And the main thread afterwards still works with the same store.
    QCOMPARE(backend->read(value), Outcome::NotFound);
}

// The whole start-up path: a key left under "bridgeUser" moves into the real store.
void TestKeychainIntegration::apiKeyMigratesIntoTheStore()
{
    if (runInChild(true))
        return;

    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    prefs.setString("bridgeUser", kKey);

    QStringList notices;
    {
        CredentialStore store(makeKeychainCredentialBackend());
        store.setNoticeHandler([&](const QString &text) { notices << text; });
        QVERIFY(store.loadApiKey(prefs) == kKey);
        QVERIFY(store.isPersistent());
    }
    QVERIFY(!prefs.contains("bridgeUser"));
    QVERIFY(!Preferences(prefs.filePath()).contains("bridgeUser"));

    CredentialStore nextStart(makeKeychainCredentialBackend());
    nextStart.setNoticeHandler([&](const QString &text) { notices << text; });
    QVERIFY(nextStart.loadApiKey(prefs) == kKey);
    nextStart.storeApiKey(kOtherKey);
    QVERIFY(CredentialStore(makeKeychainCredentialBackend()).loadApiKey(prefs) == kOtherKey);
    nextStart.deleteApiKey();
    QVERIFY(CredentialStore(makeKeychainCredentialBackend()).loadApiKey(prefs).isEmpty());
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
}

// Without a reachable store (no session bus at all), the answer is Unavailable, not a hang,
// and the key lives for the session only.
void TestKeychainIntegration::unreachableStoreIsUnavailable()
{
    if (runInChild(false))
        return;

    auto backend = makeKeychainCredentialBackend();
    QString value;
    QCOMPARE(backend->read(value), Outcome::Unavailable);
    QCOMPARE(backend->write(kKey), Outcome::Unavailable);

    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    CredentialStore store(makeKeychainCredentialBackend());
    int notices = 0;
    store.setNoticeHandler([&](const QString &) { ++notices; });
    QVERIFY(store.loadApiKey(prefs).isEmpty());
    store.storeApiKey(kKey);
    QVERIFY(store.loadApiKey(prefs) == kKey);
    QCOMPARE(notices, 1);
    QVERIFY(!store.isPersistent());
}

QTEST_GUILESS_MAIN(TestKeychainIntegration)
#include "tst_keychain_integration.moc"
