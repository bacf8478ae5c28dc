#include "platform/Preferences.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects what is written to the process's standard output while it lives, console lines
// included (they reach it as in the application).
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString &path)
        : m_path(path)
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        FILE *f = std::fopen(QFile::encodeName(path).constData(), "w");
        ::dup2(::fileno(f), STDOUT_FILENO);
        std::fclose(f);
        m_handler = installConsoleOutput();
    }
    ~StdoutCapture() { restore(); }
    QString text()
    {
        restore();
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        qInstallMessageHandler(m_handler);
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
    QtMessageHandler m_handler = nullptr;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// While it lives, no file of the process may grow beyond a few bytes: writes past the limit
// fail with EFBIG as they would on a full disk, without needing one.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// The default writer, counting its calls.
Preferences::FileWriter countingWriter(int &writes)
{
    return [&writes](const QString &path, const QByteArray &data) {
        ++writes;
        return Preferences::writeFileAtomically(path, data);
    };
}

// The default writer, held at the start of each write until the test opens the gate; once
// open it stays open. It records what it was given and whether writes ever overlapped.
class HeldWriter
{
public:
    Preferences::FileWriter writer()
    {
        return [this](const QString &path, const QByteArray &data) {
            const int now = ++m_inFlight;
            int most = mostAtOnce.load();
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) { }
            onGuiThread = onGuiThread || QThread::currentThread() == qApp->thread();
            ++started;
            // Bounded, and only once, so that a write held on the very thread that should open
            // the gate fails the test instead of hanging it.
            if (gateTimedOut)
                ;
            else if (m_gate.tryAcquire(1, 30'000))
                m_gate.release();
            else
                gateTimedOut = true;
            const Preferences::WriteResult result = Preferences::writeFileAtomically(path, data);
            {
                QMutexLocker lock(&m_mutex);
                m_written << QJsonDocument::fromJson(data).object();
            }
            --m_inFlight;
            return result;
        };
    }
    void open() { m_gate.release(); }
    QList<QJsonObject> written()
    {
        QMutexLocker lock(&m_mutex);
        return m_written;
    }

    std::atomic<int> started = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<bool> onGuiThread = false;
    std::atomic<bool> gateTimedOut = false;

private:
    QSemaphore m_gate;
    std::atomic<int> m_inFlight = 0;
    QMutex m_mutex;
    QList<QJsonObject> m_written;
};

QStringList asideFiles(const QString &dir)
{
    return QDir(dir).entryList({"preferences.json.corrupt-*"}, QDir::Files, QDir::Name);
}

} // namespace

enum class WriteFailure { FileSizeLimit, WriterFails };
Q_DECLARE_METATYPE(WriteFailure)

class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void lookups_data();
    void lookups();
    void persistsAcrossInstances();
    void createsMissingDirectories();
    void writeReplacesTheFileInOnePiece();
    void leftoverTempFileIsHarmless();
    void removeDeletesTheKeyOnDisk();
    void corruptFile_data();
    void corruptFile();
    void corruptFileAsideNameAlreadyTaken();
    void emptyFileIsReadAsEmptyQuietly();
    void unreadableFileIsNeverOverwritten();
    void namedPipeIsNotRead();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void failureWithoutReceiverGoesToStdout();
    void burstOfChangesIsWrittenOnce();
    void quietPeriodEndsInOneWrite();
    void pendingChangesAreWrittenAtTheEnd_data();
    void pendingChangesAreWrittenAtTheEnd();
    void quietWriteLeavesTheGuiThreadFree();
    void quietWriteFailureIsSaidOnce();
    void endWaitsForTheWriteInFlight_data();
    void endWaitsForTheWriteInFlight();

private:
    QString prefsPath() const { return m_dir->filePath("preferences.json"); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPreferences::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// One row per stored JSON value; each look-up's answer as callers rely on it. The values are
// written as a file so that the table also covers what another version may have stored.
void TestPreferences::lookups_data()
{
    QTest::addColumn<QByteArray>("json"); // the value stored under "k"
    QTest::addColumn<bool>("hasString");
    QTest::addColumn<QString>("string");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<int>("storedBoolean"); // -1 absent, 0 false, 1 true

    QTest::newRow("absent") << QByteArray() << false << QString() << qint64(0) << false << -1;
    QTest::newRow("text") << QByteArray("\"192.168.1.2\"") << true << "192.168.1.2" << qint64(0)
                          << false << -1;
    QTest::newRow("empty text") << QByteArray("\"\"") << true << "" << qint64(0) << false << -1;
    QTest::newRow("numeric text") << QByteArray("\" 42 \"") << true << " 42 " << qint64(42) << false
                                  << -1;
    QTest::newRow("text 1") << QByteArray("\"1\"") << true << "1" << qint64(1) << true << -1;
    QTest::newRow("text YES") << QByteArray("\"YES\"") << true << "YES" << qint64(0) << true << -1;
    QTest::newRow("text true") << QByteArray("\"True\"") << true << "True" << qint64(0) << true
                               << -1;
    QTest::newRow("text false") << QByteArray("\"false\"") << true << "false" << qint64(0) << false
                                << -1;
    QTest::newRow("integer") << QByteArray("42") << false << QString() << qint64(42) << true << -1;
    QTest::newRow("zero") << QByteArray("0") << false << QString() << qint64(0) << false << -1;
    QTest::newRow("negative") << QByteArray("-7") << false << QString() << qint64(-7) << true << -1;
    QTest::newRow("fraction truncates")
        << QByteArray("2.9") << false << QString() << qint64(2) << true << -1;
    QTest::newRow("negative fraction")
        << QByteArray("-2.9") << false << QString() << qint64(-2) << true << -1;
    QTest::newRow("beyond 2^53 exact") << QByteArray("9007199254740993") << false << QString()
                                       << qint64(9007199254740993LL) << true << -1;
    QTest::newRow("largest integer") << QByteArray("9223372036854775807") << false << QString()
                                     << std::numeric_limits<qint64>::max() << true << -1;
    QTest::newRow("huge number") << QByteArray("1e300") << false << QString() << qint64(0) << true
                                 << -1;
    QTest::newRow("bool true") << QByteArray("true") << false << QString() << qint64(1) << true
                               << 1;
    QTest::newRow("bool false") << QByteArray("false") << false << QString() << qint64(0) << false
                                << 0;
    QTest::newRow("null") << QByteArray("null") << false << QString() << qint64(0) << false << -1;
    QTest::newRow("array") << QByteArray("[1]") << false << QString() << qint64(0) << false << -1;
    QTest::newRow("object") << QByteArray("{\"a\":1}") << false << QString() << qint64(0) << false
                            << -1;
}

void TestPreferences::lookups()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, hasString);
    QFETCH(QString, string);
    QFETCH(qint64, integer);
    QFETCH(bool, boolean);
    QFETCH(int, storedBoolean);

    writeAll(prefsPath(), json.isNull() ? QByteArray("{}") : "{\"k\": " + json + "}");
    Preferences prefs(prefsPath());

    QCOMPARE(prefs.contains("k"), !json.isNull());
    QCOMPARE(prefs.string("k").has_value(), hasString);
    if (hasString)
        QCOMPARE(*prefs.string("k"), string);
    QCOMPARE(prefs.integer("k"), integer);
    QCOMPARE(prefs.boolean("k"), boolean);
    const std::optional<bool> stored = prefs.storedBoolean("k");
    QCOMPARE(stored.has_value() ? int(*stored) : -1, storedBoolean);
}

void TestPreferences::persistsAcrossInstances()
{
    {
        Preferences prefs(prefsPath());
        prefs.setString("bridgeIP", "10.0.0.2");
        prefs.setInteger("keyIncrement", 25);
        prefs.setInteger("big", std::numeric_limits<qint64>::min());
        prefs.setBoolean("showZones", true);
        prefs.setBoolean("showScenes", false);
        prefs.setString("gone", "x");
        prefs.remove("gone");
        prefs.setString("appIcon", "Icon_Lamp1");
        prefs.setInteger("appIcon", 3); // a later write of another type replaces the value
    }
    Preferences again(prefsPath());
    QCOMPARE(again.string("bridgeIP"), std::optional<QString>("10.0.0.2"));
    QCOMPARE(again.integer("keyIncrement"), 25);
    QCOMPARE(again.integer("big"), std::numeric_limits<qint64>::min());
    QCOMPARE(again.storedBoolean("showZones"), std::optional<bool>(true));
    QCOMPARE(again.storedBoolean("showScenes"), std::optional<bool>(false));
    QVERIFY(!again.contains("gone"));
    QVERIFY(!again.string("appIcon").has_value());
    QCOMPARE(again.integer("appIcon"), 3);

    // reload() picks up what another instance wrote meanwhile.
    Preferences writer(prefsPath());
    writer.setString("bridgeIP", "10.0.0.3");
    writer.flush();
    QCOMPARE(again.string("bridgeIP"), std::optional<QString>("10.0.0.2"));
    again.reload();
    QCOMPARE(again.string("bridgeIP"), std::optional<QString>("10.0.0.3"));
}

void TestPreferences::createsMissingDirectories()
{
    const QString path = m_dir->filePath("a/b/preferences.json");
    Preferences prefs(path);
    QVERIFY(!prefs.contains("x"));
    prefs.setBoolean("x", true);
    QVERIFY(prefs.flush());
    QVERIFY(QFile::exists(path));
    QCOMPARE(Preferences(path).storedBoolean("x"), std::optional<bool>(true));
}

// A write never changes the existing file in place: it is replaced as a whole, so a reader
// (or a crash) sees either the old complete file or the new complete one. A reader holding
// the old file open still reads the complete old content after the write.
void TestPreferences::writeReplacesTheFileInOnePiece()
{
    Preferences prefs(prefsPath());
    prefs.setString("bridgeIP", "10.0.0.2");
    QVERIFY(prefs.flush());
    const QByteArray before = readAll(prefsPath());

    QFile oldFile(prefsPath());
    QVERIFY(oldFile.open(QIODevice::ReadOnly));

    for (int i = 0; i < 50; ++i) {
        prefs.setString("padding" + QString::number(i), QString(200, QChar('x' + i % 3)));
        QVERIFY(prefs.flush());
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(readAll(prefsPath()), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().size(), i + 2);
    }
    QCOMPARE(oldFile.readAll(), before);

    // Nothing but the file itself is left behind in the directory.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {"preferences.json"});
}

// A temporary file left over from an interrupted write is never read and never in the way.
void TestPreferences::leftoverTempFileIsHarmless()
{
    {
        Preferences prefs(prefsPath());
        prefs.setString("bridgeIP", "10.0.0.2");
    }
    const QStringList leftovers {
        "preferences.json.Ab12Cd", ".preferences.json.tmp", "preferences.json~"};
    for (const QString &name : leftovers)
        writeAll(m_dir->filePath(name), "{\"bridgeIP\": \"half-writ");

    Preferences prefs(prefsPath());
    QCOMPARE(prefs.string("bridgeIP"), std::optional<QString>("10.0.0.2"));
    prefs.setString("bridgeIP", "10.0.0.4");
    QVERIFY(prefs.flush());
    QCOMPARE(Preferences(prefsPath()).string("bridgeIP"), std::optional<QString>("10.0.0.4"));
    QVERIFY(asideFiles(m_dir->path()).isEmpty());
}

void TestPreferences::removeDeletesTheKeyOnDisk()
{
    Preferences prefs(prefsPath());
    prefs.setString("bridgeUser", "legacy-value");
    prefs.setString("bridgeIP", "10.0.0.2");
    prefs.remove("bridgeUser");
    prefs.remove("never-stored");
    const QByteArray onDisk = readAll(prefsPath());
    QVERIFY(!onDisk.contains("bridgeUser"));
    QVERIFY(!onDisk.contains("legacy-value"));
    QVERIFY(onDisk.contains("10.0.0.2"));
}

void TestPreferences::corruptFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << QByteArray("{\"bridgeIP\": \"10.0.0.2\", \"show");
    QTest::newRow("not json") << QByteArray("\x00\x01garbage", 9);
    QTest::newRow("array") << QByteArray("[\"bridgeIP\"]");
    QTest::newRow("text") << QByteArray("\"bridgeIP\"");
}

// A damaged file reads as empty, is reported once, and survives untouched beside the new one.
void TestPreferences::corruptFile()
{
    QFETCH(QByteArray, content);
    writeAll(prefsPath(), content);

    StdoutCapture capture(m_dir->filePath("stdout.txt"));
    {
        Preferences prefs(prefsPath());
        QVERIFY(!prefs.contains("bridgeIP"));
        prefs.setString("appIcon", "Icon_Lamp2");
        prefs.reload();
        QCOMPARE(prefs.string("appIcon"), std::optional<QString>("Icon_Lamp2"));
        Preferences second(prefsPath());
        QCOMPARE(second.string("appIcon"), std::optional<QString>("Icon_Lamp2"));
    }
    const QString out = capture.text();
    QCOMPARE(out.count("could not be read"), 1);
    QVERIFY2(out.contains(prefsPath()), qPrintable(out));

    const QStringList aside = asideFiles(m_dir->path());
    QCOMPARE(aside.size(), 1);
    QVERIFY(out.contains(aside.first()));
    QCOMPARE(readAll(m_dir->filePath(aside.first())), content);
}

// A file already occupying the name a damaged file would be moved to is kept as well.
void TestPreferences::corruptFileAsideNameAlreadyTaken()
{
    // Occupy the names for the next few seconds, covering the moment of the load.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList occupied;
    for (int s = -1; s < 10; ++s) {
        const QString name
            = "preferences.json.corrupt-" + now.addSecs(s).toString("yyyyMMddTHHmmss");
        writeAll(m_dir->filePath(name), "earlier damage");
        occupied << name;
    }
    writeAll(prefsPath(), "{broken");

    StdoutCapture capture(m_dir->filePath("stdout.txt"));
    {
        Preferences prefs(prefsPath());
        QVERIFY(!prefs.contains("broken"));
        prefs.setBoolean("showZones", true);
    }
    capture.text();

    for (const QString &name : occupied)
        QCOMPARE(readAll(m_dir->filePath(name)), QByteArray("earlier damage"));
    const QStringList aside = asideFiles(m_dir->path());
    QCOMPARE(aside.size(), occupied.size() + 1);
    int found = 0;
    for (const QString &name : aside)
        found += readAll(m_dir->filePath(name)) == "{broken";
    QCOMPARE(found, 1);
}

void TestPreferences::emptyFileIsReadAsEmptyQuietly()
{
    writeAll(prefsPath(), " \n");
    StdoutCapture capture(m_dir->filePath("stdout.txt"));
    Preferences prefs(prefsPath());
    QVERIFY(!prefs.contains("bridgeIP"));
    QCOMPARE(capture.text(), QString());
    QVERIFY(asideFiles(m_dir->path()).isEmpty());
}

// A file that exists but cannot be read (here: a directory in its place, since the tests run
// as root and permissions would not stop them) must not be replaced by the next change.
void TestPreferences::unreadableFileIsNeverOverwritten()
{
    QVERIFY(QDir().mkpath(prefsPath()));
    Preferences prefs(prefsPath());
    QVERIFY(!prefs.contains("k"));
    QSignalSpy notices(&prefs, &Preferences::notice);
    prefs.setString("k", "v");
    QCOMPARE(prefs.string("k"), std::optional<QString>("v")); // kept for this session
    QVERIFY(!prefs.flush());
    QVERIFY(!prefs.flush());
    QVERIFY(QFileInfo(prefsPath()).isDir());
    QCOMPARE(notices.size(), 1);
}

// A named pipe in place of the file (or anything else that is no regular file) is neither read
// nor replaced: opening a pipe for reading would wait for a writer, for ever, before the
// application has started.
void TestPreferences::namedPipeIsNotRead()
{
    const QByteArray path = QFile::encodeName(prefsPath());
    QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    bool empty = false;
    bool kept = false;
    bool flushed = true;
    std::unique_ptr<QThread> starting(QThread::create([&] {
        Preferences prefs(prefsPath());
        empty = !prefs.contains("bridgeIP");
        prefs.setString("k", "v");
        kept = prefs.string("k") == std::optional<QString>("v");
        flushed = prefs.flush();
    }));
    starting->start();
    const bool finished = starting->wait(QDeadlineTimer(30'000));
    if (!finished) {
        // Lets a reader that waits in open() go on: a writer comes and goes.
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        starting->wait();
    }
    QVERIFY2(finished, "reading the preferences waited for a writer of the pipe");
    QVERIFY(empty);
    QVERIFY(kept); // for this session
    QVERIFY(!flushed);
    struct stat info
    {
    };
    QVERIFY(::stat(path.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

void TestPreferences::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<WriteFailure>("failure");
    QTest::addColumn<QString>("reason");
    // The real writer meeting a real write error: the temporary file cannot grow.
    QTest::newRow("file cannot grow")
        << WriteFailure::FileSizeLimit << QString::fromUtf8(std::strerror(EFBIG));
    QTest::newRow("writer fails") << WriteFailure::WriterFails << "No space left on device";
}

// A write that fails leaves the previous file byte for byte and no debris, keeps the values
// in memory, is said once until a write succeeds, and is tried again at the next flush.
void TestPreferences::failedWriteKeepsTheOldFile()
{
    QFETCH(WriteFailure, failure);
    QFETCH(QString, reason);
    writeAll(prefsPath(), "{\n    \"bridgeIP\": \"10.0.0.2\"\n}\n");
    const QByteArray before = readAll(prefsPath());

    bool failing = true;
    int attempts = 0;
    Preferences prefs(
        prefsPath(), std::chrono::hours(1), [&](const QString &path, const QByteArray &data) {
            ++attempts;
            if (failing && failure == WriteFailure::WriterFails)
                return Preferences::WriteResult {false, reason};
            if (failing) {
                FileSizeLimit limit(8);
                return Preferences::writeFileAtomically(path, data);
            }
            return Preferences::writeFileAtomically(path, data);
        });
    QSignalSpy notices(&prefs, &Preferences::notice);

    prefs.setString("appIcon", "Icon_Lamp2");
    QVERIFY(!prefs.flush());
    QCOMPARE(attempts, 1);
    QCOMPARE(readAll(prefsPath()), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {"preferences.json"});
    QCOMPARE(prefs.string("appIcon"), std::optional<QString>("Icon_Lamp2"));
    QVERIFY(prefs.hasUnsavedChanges());

    prefs.setInteger("keyIncrement", 25);
    QVERIFY(!prefs.flush());
    QCOMPARE(attempts, 2);
    QCOMPARE(readAll(prefsPath()), before);
    QCOMPARE(notices.size(), 1);
    const QString text = notices.first().first().toString();
    QVERIFY2(text.startsWith("Settings cannot be saved: "), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    if (failure == WriteFailure::FileSizeLimit)
        QVERIFY2(text.contains(prefsPath()), qPrintable(text));
    QVERIFY2(text.endsWith("Changes are kept until Lanterly quits."), qPrintable(text));

    // Room again: everything changed meanwhile is written.
    failing = false;
    QVERIFY(prefs.flush());
    QVERIFY(!prefs.hasUnsavedChanges());
    {
        Preferences onDisk(prefsPath());
        QCOMPARE(onDisk.string("bridgeIP"), std::optional<QString>("10.0.0.2"));
        QCOMPARE(onDisk.string("appIcon"), std::optional<QString>("Icon_Lamp2"));
        QCOMPARE(onDisk.integer("keyIncrement"), 25);
    }

    // A new failure after a success is said again.
    failing = true;
    prefs.setBoolean("showZones", true);
    QVERIFY(!prefs.flush());
    QCOMPARE(notices.size(), 2);
    failing = false;
}

void TestPreferences::failureWithoutReceiverGoesToStdout()
{
    StdoutCapture capture(m_dir->filePath("stdout.txt"));
    {
        Preferences prefs(
            prefsPath(), std::chrono::hours(1), [](const QString &, const QByteArray &) {
                return Preferences::WriteResult {false, "Read-only file system"};
            });
        prefs.setString("bridgeIP", "10.0.0.2");
        prefs.flush();
        prefs.flush();
    }
    const QString out = capture.text();
    QCOMPARE(out.count("Settings cannot be saved: "), 1);
    QVERIFY2(out.contains("Read-only file system"), qPrintable(out));
    QVERIFY(!QFile::exists(prefsPath()));
}

// A panel drag stores a height per step: the file is written once, when asked or when the
// changes have been quiet for a while, never per change.
void TestPreferences::burstOfChangesIsWrittenOnce()
{
    int writes = 0;
    Preferences prefs(prefsPath(), std::chrono::hours(1), countingWriter(writes));
    for (int h = 300; h < 344; ++h) {
        prefs.setInteger("preferredWindowHeightLights", h);
        QCOMPARE(prefs.integer("preferredWindowHeightLights"), h); // read back at once
    }
    QCOMPARE(writes, 0);
    QVERIFY(!QFile::exists(prefsPath()));
    QVERIFY(prefs.hasUnsavedChanges());

    QVERIFY(prefs.flush());
    QCOMPARE(writes, 1);
    QCOMPARE(Preferences(prefsPath()).integer("preferredWindowHeightLights"), 343);

    // Nothing new, nothing written; storing the value already stored is no change either.
    QVERIFY(prefs.flush());
    prefs.setInteger("preferredWindowHeightLights", 343);
    QVERIFY(!prefs.hasUnsavedChanges());
    QVERIFY(prefs.flush());
    QCOMPARE(writes, 1);
}

void TestPreferences::quietPeriodEndsInOneWrite()
{
    int writes = 0;
    Preferences prefs(prefsPath(), std::chrono::milliseconds(20), countingWriter(writes));
    for (int h = 300; h < 344; ++h)
        prefs.setInteger("preferredWindowHeightRooms", h);
    QCOMPARE(writes, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!prefs.hasUnsavedChanges(), 10'000);
    QCOMPARE(writes, 1);
    QCOMPARE(Preferences(prefsPath()).integer("preferredWindowHeightRooms"), 343);
}

void TestPreferences::pendingChangesAreWrittenAtTheEnd_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("application quits") << true;
    QTest::newRow("preferences destroyed") << false;
}

void TestPreferences::pendingChangesAreWrittenAtTheEnd()
{
    QFETCH(bool, quit);
    int writes = 0;
    auto prefs
        = std::make_unique<Preferences>(prefsPath(), std::chrono::hours(1), countingWriter(writes));
    prefs->setString("bridgeIP", "10.0.0.9");
    QCOMPARE(writes, 0);
    if (quit) {
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QCOMPARE(writes, 1);
    }
    prefs.reset();
    QCOMPARE(writes, 1);
    QCOMPARE(Preferences(prefsPath()).string("bridgeIP"), std::optional<QString>("10.0.0.9"));
}

// The write after the quiet period runs away from the GUI thread: while it is held, the GUI
// thread reads, changes values and turns its event loop. Writes never overlap, and what was
// changed meanwhile is written once more, its latest value winning.
void TestPreferences::quietWriteLeavesTheGuiThreadFree()
{
    HeldWriter held;
    Preferences prefs(prefsPath(), std::chrono::milliseconds(0), held.writer());
    prefs.setInteger("preferredWindowHeightLights", 300);
    QTRY_COMPARE_WITH_TIMEOUT(held.started.load(), 1, 60'000);

    QCOMPARE(prefs.integer("preferredWindowHeightLights"), 300);
    for (int h = 301; h <= 344; ++h) {
        prefs.setInteger("preferredWindowHeightLights", h);
        QCoreApplication::processEvents();
    }
    QCOMPARE(prefs.integer("preferredWindowHeightLights"), 344);
    QVERIFY(prefs.hasUnsavedChanges());
    held.open();

    QTRY_VERIFY_WITH_TIMEOUT(!prefs.hasUnsavedChanges(), 60'000);
    QVERIFY(!held.gateTimedOut);
    QVERIFY(!held.onGuiThread);
    QCOMPARE(held.mostAtOnce.load(), 1);
    const QList<QJsonObject> written = held.written();
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.at(0).value("preferredWindowHeightLights").toInteger(), 300);
    QCOMPARE(written.at(1).value("preferredWindowHeightLights").toInteger(), 344);
    QCOMPARE(Preferences(prefsPath()).integer("preferredWindowHeightLights"), 344);
}

// A quiet-period write that fails is said once, on the GUI thread, however often it fails.
void TestPreferences::quietWriteFailureIsSaidOnce()
{
    std::atomic<int> attempts = 0;
    Preferences prefs(
        prefsPath(), std::chrono::milliseconds(0), [&](const QString &, const QByteArray &) {
            ++attempts;
            return Preferences::WriteResult {false, "No space left on device"};
        });
    QList<QThread *> saidOn;
    connect(&prefs, &Preferences::notice, [&] { saidOn << QThread::currentThread(); });

    prefs.setInteger("keyIncrement", 25);
    QTRY_COMPARE_WITH_TIMEOUT(saidOn.size(), 1, 60'000);
    prefs.setInteger("keyIncrement", 30);
    QTRY_COMPARE_WITH_TIMEOUT(attempts.load(), 2, 60'000);
    QVERIFY(!prefs.flush());
    QCoreApplication::processEvents();
    QCOMPARE(saidOn, QList<QThread *> {qApp->thread()});
    QCOMPARE(prefs.integer("keyIncrement"), 30);
    QVERIFY(!QFile::exists(prefsPath()));
}

void TestPreferences::endWaitsForTheWriteInFlight_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("application quits") << true;
    QTest::newRow("preferences destroyed") << false;
}

// Quitting or destroying the preferences while a quiet-period write is under way waits for it,
// then writes the latest values: the older write can never land last.
void TestPreferences::endWaitsForTheWriteInFlight()
{
    QFETCH(bool, quit);
    HeldWriter held;
    auto prefs
        = std::make_unique<Preferences>(prefsPath(), std::chrono::milliseconds(0), held.writer());
    prefs->setString("bridgeIP", "10.0.0.1");
    QTRY_COMPARE_WITH_TIMEOUT(held.started.load(), 1, 60'000);
    prefs->setString("bridgeIP", "10.0.0.2");
    held.open();
    if (quit) {
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(!prefs->hasUnsavedChanges());
    }
    prefs.reset();

    QVERIFY(!held.gateTimedOut);
    QCOMPARE(held.mostAtOnce.load(), 1);
    const QList<QJsonObject> written = held.written();
    QVERIFY(!written.isEmpty());
    QCOMPARE(written.first().value("bridgeIP").toString(), "10.0.0.1");
    QCOMPARE(written.last().value("bridgeIP").toString(), "10.0.0.2");
    QCOMPARE(Preferences(prefsPath()).string("bridgeIP"), std::optional<QString>("10.0.0.2"));
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
