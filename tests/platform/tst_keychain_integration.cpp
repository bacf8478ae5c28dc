#include "LanterlyConfig.h"
#include "SessionBusConfig.h"
#include "platform/CredentialStore.h"
#include "platform/Preferences.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <optional>

// The real credential store, end to end. Each test function runs in a child process of this
// executable inside a private D-Bus session (dbus-run-session) with its own gnome-keyring, its
// own HOME and XDG directories, so the user's keyring is never touched. The bus starts none of
// the machine's services: the child starts the keyring itself, unlocked with a non-empty
// password (an empty one would make it prompt).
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

struct Answer
{
    std::optional<Outcome> outcome; // none: no answer came
    QString value;
    bool arrived = false;
};

enum class Request { Read, Write, Remove };

// One request, waited for here (in a test, with the event loop running).
Answer ask(CredentialBackend &backend, Request request, const QString &value = QString())
{
    Answer answer;
    const auto done = [&answer](Outcome outcome, const QString &secret) {
        answer = {outcome, secret, true};
    };
    switch (request) {
    case Request::Read:
        backend.read(done);
        break;
    case Request::Write:
        backend.write(value, done);
        break;
    case Request::Remove:
        backend.remove(done);
        break;
    }
    if (!QTest::qWaitFor([&answer] { return answer.arrived; }, 60'000))
        qWarning("the credential store did not answer");
    return answer;
}

// Starts a load and waits for the key.
QString load(CredentialStore &store, Preferences &prefs)
{
    QSignalSpy loaded(&store, &CredentialStore::apiKeyLoaded);
    store.loadApiKey(prefs);
    if (!loaded.wait(60'000))
        return QStringLiteral("<nothing loaded>");
    return loaded.first().first().toString();
}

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
    void dismissedUnlockIsNoMissingKey();
    void dismissedNewKeyringIsNoMissingStore();

private:
    enum class Child { Keyring, KeyringWithoutLogin, NoBus };
    // Parent side: runs the current test function in a child process; true when it ran there.
    bool runInChild(Child child);
    // Child side: the keyring of the private session, unlocked; or, without unlock, a keyring
    // daemon that has no login keyring yet (a store asks the user for a new one).
    void startKeyring(bool unlock = true);
    // Child side: every prompt the keyring opens ends as a dismissed one, at once.
    void dismissEveryPrompt();

    QString m_dbusRunSession;
    QString m_keyringDaemon;
};

void TestKeychainIntegration::initTestCase()
{
    if (mode() == "keyring") {
        startKeyring();
        return;
    }
    if (mode() == "keyring-without-login") {
        startKeyring(false);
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

bool TestKeychainIntegration::runInChild(Child kind)
{
    const bool withKeyring = kind != Child::NoBus;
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
    env.insert(kModeVariable,
        kind == Child::Keyring                   ? "keyring"
            : kind == Child::KeyringWithoutLogin ? "keyring-without-login"
                                                 : "no-bus");
    if (!withKeyring) // a session bus address that leads nowhere
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("run/no-bus"));

    const QString self = QCoreApplication::applicationFilePath();
    const QStringList testArgs {QString::fromLatin1(QTest::currentTestFunction())};
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (withKeyring) {
        const std::string config = SessionBusConfig::write(
            home.filePath("bus").toStdString(), "unix:dir=" + home.filePath("run").toStdString());
        if (config.empty())
            qFatal("cannot write the bus configuration");
        child.start(m_dbusRunSession,
            QStringList {"--config-file=" + QString::fromStdString(config), "--"} << self
                                                                                  << testArgs);
    } else {
        child.start(self, testArgs);
    }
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

void TestKeychainIntegration::startKeyring(bool unlock)
{
    if (!unlock) {
        QProcess start;
        start.setProcessChannelMode(QProcess::MergedChannels);
        start.start("gnome-keyring-daemon", {"--start", "--components=secrets"});
        QVERIFY2(start.waitForFinished(30'000) && start.exitCode() == 0,
            qPrintable(QString::fromUtf8(start.readAll())));
        return;
    }
    QProcess unlocking;
    unlocking.setProcessChannelMode(QProcess::MergedChannels);
    unlocking.start("gnome-keyring-daemon", {"--unlock", "--components=secrets"});
    QVERIFY(unlocking.waitForStarted());
    unlocking.write(kKeyringPassword.toUtf8());
    unlocking.closeWriteChannel();
    QVERIFY2(unlocking.waitForFinished(30'000) && unlocking.exitCode() == 0,
        qPrintable(QString::fromUtf8(unlocking.readAll())));

    // Registers the running daemon's secrets service on this session's bus.
    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start("gnome-keyring-daemon", {"--start", "--components=secrets"});
    QVERIFY2(start.waitForFinished(30'000) && start.exitCode() == 0,
        qPrintable(QString::fromUtf8(start.readAll())));
}

void TestKeychainIntegration::roundTrip()
{
    if (runInChild(Child::Keyring))
        return;

    auto backend = makeKeychainCredentialBackend();
    QCOMPARE(ask(*backend, Request::Read).outcome, Outcome::NotFound);
    // Deleting what is not there is no failure (Secret Service reports it as done).
    QVERIFY(ask(*backend, Request::Remove).outcome != Outcome::Unavailable);

    QCOMPARE(ask(*backend, Request::Write, kKey).outcome, Outcome::Ok);
    Answer read = ask(*backend, Request::Read);
    QCOMPARE(read.outcome, Outcome::Ok);
    QVERIFY(read.value == kKey);

    // It is really in the keyring, under the application's id.
    QProcess lookup;
    lookup.start("secret-tool", {"lookup", "server", LANTERLY_APP_ID, "user", "bridge-api-key"});
    if (lookup.waitForStarted()) {
        QVERIFY(lookup.waitForFinished(30'000));
        QVERIFY(QString::fromUtf8(lookup.readAllStandardOutput()).trimmed() == kKey);
    }

    // Storing replaces the item.
    QCOMPARE(ask(*backend, Request::Write, kOtherKey).outcome, Outcome::Ok);
    read = ask(*backend, Request::Read);
    QCOMPARE(read.outcome, Outcome::Ok);
    QVERIFY(read.value == kOtherKey);

    QCOMPARE(ask(*backend, Request::Remove).outcome, Outcome::Ok);
    QCOMPARE(ask(*backend, Request::Read).outcome, Outcome::NotFound);
}

// Requests made on another thread (with no event loop of its own) are answered on the thread
// the backend belongs to.
void TestKeychainIntegration::fromWorkerThread()
{
    if (runInChild(Child::Keyring))
        return;

    auto backend = makeKeychainCredentialBackend();
    QList<Answer> answers;
    QList<QThread *> answeredOn;
    const auto record = [&](Outcome outcome, const QString &value) {
        answers.append({outcome, value, true});
        answeredOn.append(QThread::currentThread());
    };
    std::unique_ptr<QThread> worker(QThread::create([&] {
        backend->write(kKey, record);
        backend->read(record);
        backend->remove(record);
    }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished() && answers.size() == 3, 60'000);
    QCOMPARE(answers[0].outcome, Outcome::Ok);
    QCOMPARE(answers[1].outcome, Outcome::Ok);
    QVERIFY(answers[1].value == kKey);
    QCOMPARE(answers[2].outcome, Outcome::Ok);
    for (QThread *thread : answeredOn)
        QCOMPARE(thread, QThread::currentThread());

    // And the main thread afterwards still works with the same store.
    QCOMPARE(ask(*backend, Request::Read).outcome, Outcome::NotFound);
}

// The whole start-up path: a key left under "bridgeUser" moves into the real store.
void TestKeychainIntegration::apiKeyMigratesIntoTheStore()
{
    if (runInChild(Child::Keyring))
        return;

    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    prefs.setString("bridgeUser", kKey);

    QStringList notices;
    const auto noted = [&](const QString &text) { notices << text; };
    {
        CredentialStore store(makeKeychainCredentialBackend());
        store.setNoticeHandler(noted);
        QVERIFY(load(store, prefs) == kKey);
        QTRY_VERIFY_WITH_TIMEOUT(!store.hasPendingRequests(), 60'000);
        QVERIFY(store.isPersistent());
    }
    QVERIFY(!prefs.contains("bridgeUser"));
    QVERIFY(!Preferences(prefs.filePath()).contains("bridgeUser"));

    CredentialStore nextStart(makeKeychainCredentialBackend());
    nextStart.setNoticeHandler(noted);
    QVERIFY(load(nextStart, prefs) == kKey);
    nextStart.storeApiKey(kOtherKey);
    QTRY_VERIFY_WITH_TIMEOUT(!nextStart.hasPendingRequests(), 60'000);
    {
        CredentialStore again(makeKeychainCredentialBackend());
        QVERIFY(load(again, prefs) == kOtherKey);
    }
    nextStart.deleteApiKey();
    QTRY_VERIFY_WITH_TIMEOUT(!nextStart.hasPendingRequests(), 60'000);
    {
        CredentialStore again(makeKeychainCredentialBackend());
        QVERIFY(load(again, prefs).isEmpty());
    }
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join('\n')));
}

// Without a reachable store (no session bus at all), the answer is Unavailable, not a hang,
// and the key lives for the session only.
void TestKeychainIntegration::unreachableStoreIsUnavailable()
{
    if (runInChild(Child::NoBus))
        return;

    auto backend = makeKeychainCredentialBackend();
    QCOMPARE(ask(*backend, Request::Read).outcome, Outcome::Unavailable);
    QCOMPARE(ask(*backend, Request::Write, kKey).outcome, Outcome::Unavailable);

    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    CredentialStore store(makeKeychainCredentialBackend());
    int notices = 0;
    store.setNoticeHandler([&](const QString &) { ++notices; });
    QVERIFY(load(store, prefs).isEmpty());
    store.storeApiKey(kKey);
    QVERIFY(load(store, prefs) == kKey);
    QCOMPARE(notices, 1);
    QVERIFY(!store.isPersistent());
}

void TestKeychainIntegration::dismissEveryPrompt()
{
    // The keyring shows its prompts through the prompter that owns this name on the session
    // bus. Owned here, by a process that offers no prompter object, every prompt fails to open,
    // which the keyring reports to its client exactly as a prompt the user dismissed.
    QVERIFY(QDBusConnection::sessionBus().registerService("org.gnome.keyring.SystemPrompter"));
}

// The unlock prompt of a locked keyring dismissed: the key is there, only not readable now. That
// is no "nothing stored" (which would make the application pair anew), and the store stays.
void TestKeychainIntegration::dismissedUnlockIsNoMissingKey()
{
    if (runInChild(Child::Keyring))
        return;

    auto backend = makeKeychainCredentialBackend();
    QCOMPARE(ask(*backend, Request::Write, kKey).outcome, Outcome::Ok);
    QDBusInterface service(
        "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service");
    const QDBusMessage locked = service.call("Lock",
        QVariant::fromValue(
            QList<QDBusObjectPath> {QDBusObjectPath("/org/freedesktop/secrets/collection/login")}));
    QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));
    dismissEveryPrompt();

    QCOMPARE(ask(*backend, Request::Read).outcome, Outcome::Dismissed);

    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    CredentialStore store(makeKeychainCredentialBackend());
    QStringList notices;
    store.setNoticeHandler([&](const QString &text) { notices << text; });
    QVERIFY(load(store, prefs).isEmpty());
    QVERIFY(store.keyUnreadable());
    QVERIFY(store.isPersistent());
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains("not unlocked"), qPrintable(notices.first()));
}

// No keyring yet, and the user dismisses the prompt for a new one: a store exists, so that is
// neither "no credential store" nor a reason to give the store up for the session.
void TestKeychainIntegration::dismissedNewKeyringIsNoMissingStore()
{
    if (runInChild(Child::KeyringWithoutLogin))
        return;

    dismissEveryPrompt();
    auto backend = makeKeychainCredentialBackend();
    QCOMPARE(ask(*backend, Request::Write, kKey).outcome, Outcome::Dismissed);

    QTemporaryDir dir;
    Preferences prefs(dir.filePath("preferences.json"));
    CredentialStore store(makeKeychainCredentialBackend());
    QStringList notices;
    store.setNoticeHandler([&](const QString &text) { notices << text; });
    QVERIFY(load(store, prefs).isEmpty());
    store.storeApiKey(kKey);
    QTRY_VERIFY_WITH_TIMEOUT(!store.hasPendingRequests(), 60'000);
    QVERIFY(store.isPersistent());
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().contains("not saved"), qPrintable(notices.first()));
    QVERIFY(!notices.first().contains("No credential store"));
}

QTEST_GUILESS_MAIN(TestKeychainIntegration)
#include "tst_keychain_integration.moc"
