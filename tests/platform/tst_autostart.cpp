/*
 * Tests Autostart, which writes, reads, removes and repairs the desktop entry that starts the
 * program at login. init points XDG_CONFIG_HOME at a fresh temporary directory, so a default-built
 * Autostart and entryPath() both land there. Most tests pass an entry path and program of their
 * own. The cases cover enabling and disabling, Exec quoting and reading it back, entries switched
 * off by Hidden or the GNOME key, and the start-up migration that repoints an entry whose program
 * is gone.
 */
#include "LanterlyConfig.h"
#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An unreadable or absent file reads as an empty array.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent directories first. QVERIFY inside this void helper returns only from the
// helper, so the calling test continues after a failed open.
void writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The Exec line's value as written in the file.
QString execLine(const QString &path)
{
    // Returns the first Exec= line anywhere in the file. The migration entries put their action
    // group after the main group, so that first match is the entry's own Exec.
    for (const QByteArray &line : readAll(path).split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void entryLivesInTheConfigDirectory();
    void enableAndDisable();
    void execQuoting_data();
    void execQuoting();
    void programOfExec_data();
    void programOfExec();
    void switchedOffEntries_data();
    void switchedOffEntries();
    void migration_data();
    void migration();
    void migrationWithoutEntryCreatesNone();

private:
    // A fixed file name, so the directory listing in enableAndDisable can expect exactly
    // "test.desktop".
    QString entryPath() const { return m_dir->filePath("config/autostart/test.desktop"); }
    // An executable file that exists, standing for the running program.
    QString makeExecutable(const QString &name)
    {
        const QString path = m_dir->filePath(name);
        writeAll(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAutostart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before each test, so a default Autostart resolves into this test's own directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
}

void TestAutostart::entryLivesInTheConfigDirectory()
{
    Autostart autostart;
    QCOMPARE(
        autostart.entryPath(), m_dir->filePath("config/autostart/" LANTERLY_APP_ID ".desktop"));
    QVERIFY(!autostart.isEnabled());
    QVERIFY(autostart.setEnabled(true));
    QVERIFY(autostart.isEnabled());
    // Reading the written Exec back must give the running test binary.
    QCOMPARE(Autostart::programOfExec(execLine(autostart.entryPath())),
        QCoreApplication::applicationFilePath());
    // The fresh entry already points at the running program, so there is nothing to migrate.
    QVERIFY(!autostart.migrateIfNeeded());
    QVERIFY(autostart.setEnabled(false));
}

void TestAutostart::enableAndDisable()
{
    Autostart autostart(entryPath(), "/opt/lanterly/bin/lanterly");
    QVERIFY(!autostart.isEnabled());
    // Disabling when no file exists still reports success.
    QVERIFY(autostart.setEnabled(false)); // nothing to remove is fine

    QVERIFY(autostart.setEnabled(true));
    QVERIFY(autostart.isEnabled());
    const QByteArray content = readAll(entryPath());
    // The group header must be the file's very first line.
    QVERIFY(content.startsWith("[Desktop Entry]\n"));
    for (const char *line :
        {"\nType=Application\n", "\nName=Lanterly\n", "\nExec=\"/opt/lanterly/bin/lanterly\"\n"})
        QVERIFY2(content.contains(line), line);
    // Written in one piece: nothing else in the directory.
    QCOMPARE(QDir(QFileInfo(entryPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList {"test.desktop"});

    QVERIFY(autostart.setEnabled(true)); // again: same content
    // Enabling again rewrites the same bytes.
    QCOMPARE(readAll(entryPath()), content);

    QVERIFY(autostart.setEnabled(false));
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(!autostart.isEnabled());
}

// Paths with the characters the Desktop Entry format treats specially: the Exec argument is
// quoted (with backslashes before " ` $ \), % is doubled, and the file's own escapes come on
// top (so one backslash in a path is four in the file).
void TestAutostart::execQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/usr/bin/lanterly"
                           << R"("/usr/bin/lanterly")";
    QTest::newRow("space") << "/opt/My Apps/lanterly"
                           << R"("/opt/My Apps/lanterly")";
    QTest::newRow("double quote") << R"(/opt/a"b/lanterly)"
                                  << R"("/opt/a\\"b/lanterly")";
    QTest::newRow("dollar and backtick") << "/opt/$HOME`x`/lanterly"
                                         << R"("/opt/\\$HOME\\`x\\`/lanterly")";
    QTest::newRow("backslash") << R"(/opt/a\b/lanterly)"
                               << R"("/opt/a\\\\b/lanterly")";
    // The doubled % keeps a field code such as %u from being expanded.
    QTest::newRow("percent") << "/opt/100%u/lanterly"
                             << R"("/opt/100%%u/lanterly")";
    QTest::newRow("single quote and more") << "/opt/it's (new) & <odd>;#*?~|/lanterly"
                                           << R"("/opt/it's (new) & <odd>;#*?~|/lanterly")";
    // Tab and newline come out as the file's \t and \n escapes, so the value stays on one line.
    QTest::newRow("tab and newline") << "/opt/a\tb\nc/lanterly"
                                     << R"("/opt/a\tb\nc/lanterly")";
    // Non-ASCII characters are written as UTF-8 without escapes.
    QTest::newRow("non-ASCII") << "/home/zoë/Lämpchen/lanterly"
                               << R"("/home/zoë/Lämpchen/lanterly")";
}

void TestAutostart::execQuoting()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);

    // Checks the value three ways: the static formatter, the line actually written, and the path
    // read back from that line.
    QCOMPARE(Autostart::execValue(program), exec);
    Autostart autostart(entryPath(), program);
    QVERIFY(autostart.setEnabled(true));
    QCOMPARE(execLine(entryPath()), exec);
    QCOMPARE(Autostart::programOfExec(execLine(entryPath())), program);
}

// Reading the program back from entries written by others.
void TestAutostart::programOfExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("program");

    QTest::newRow("unquoted") << "/usr/bin/lanterly"
                              << "/usr/bin/lanterly";
    QTest::newRow("unquoted with arguments") << "/usr/bin/lanterly --x %U"
                                             << "/usr/bin/lanterly";
    QTest::newRow("name only") << "lanterly"
                               << "lanterly";
    QTest::newRow("quoted with arguments") << R"("/opt/My Apps/lanterly" --x)"
                                           << "/opt/My Apps/lanterly";
    // \s is the file's escape for a space. After unescaping, the unquoted value splits there and
    // only /opt/My is left.
    QTest::newRow("escaped space splits") << R"(/opt/My\sApps/lanterly)"
                                          << "/opt/My";
    // The leading \s becomes a space before the quoted argument, which is then read whole.
    QTest::newRow("leading space escape") << R"(\s"/opt/a b")"
                                          << "/opt/a b";
    // A quote that never closes, an unquoted reserved $ and an empty value all give an empty
    // QString.
    QTest::newRow("unterminated quote") << R"("/opt/lanterly)" << QString();
    QTest::newRow("reserved unquoted") << "/opt/a$b/lanterly" << QString();
    QTest::newRow("empty") << "" << QString();
}

void TestAutostart::programOfExec()
{
    QFETCH(QString, exec);
    QFETCH(QString, program);
    QCOMPARE(Autostart::programOfExec(exec), program);
}

void TestAutostart::switchedOffEntries_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");

    const QByteArray head = "[Desktop Entry]\nType=Application\nExec=/usr/bin/lanterly\n";
    QTest::newRow("plain") << head << true;
    QTest::newRow("Hidden") << head + "Hidden=true\n" << false;
    QTest::newRow("Hidden false") << head + "Hidden=false\n" << true;
    // X-GNOME-Autostart-enabled=false switches the entry off just as Hidden=true does.
    QTest::newRow("GNOME switch off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("GNOME switch on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
    // Spaces around = still count as Hidden=true.
    QTest::newRow("spaces around =") << head + "Hidden = true\n" << false;
    // A Hidden key under another group does not switch off the main entry, and a commented-out
    // line is ignored.
    QTest::newRow("other group") << head + "[Desktop Action x]\nHidden=true\n" << true;
    QTest::newRow("comment") << head + "#Hidden=true\n" << true;
}

void TestAutostart::switchedOffEntries()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);
    writeAll(entryPath(), content);
    QCOMPARE(Autostart(entryPath(), "/usr/bin/lanterly").isEnabled(), enabled);
}

// Start-up's one-time step: only an enabled entry whose program is gone is repointed at the
// running executable; everything else in the entry stays.
void TestAutostart::migration_data()
{
    QTest::addColumn<QString>("exec"); // "$CURRENT", "$OTHER" and "$GONE" stand for paths
    QTest::addColumn<QByteArray>("extra"); // further lines of the entry
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<QString>("execAfter"); // when rewritten

    const QByteArray none;
    QTest::newRow("current program") << "\"$CURRENT\"" << none << false << QString();
    QTest::newRow("other existing program") << "\"$OTHER\"" << none << false << QString();
    // sh is found on PATH, so the entry counts as pointing at an existing program.
    QTest::newRow("program found on PATH") << "sh" << none << false << QString();
    QTest::newRow("program gone") << "\"$GONE\"" << none << true << "\"$CURRENT\"";
    QTest::newRow("program gone, unquoted, arguments kept")
        << "$GONE --hidden %U" << none << true << "\"$CURRENT\" --hidden %U";
    QTest::newRow("program gone, quoted, arguments kept")
        << "\"$GONE\" --hidden" << none << true << "\"$CURRENT\" --hidden";
    QTest::newRow("name not on PATH")
        << "no-such-lanterly-program" << none << true << "\"$CURRENT\"";
    // An Exec that cannot be parsed is replaced by the quoted current program alone.
    QTest::newRow("unreadable Exec") << "\"$GONE" << none << true << "\"$CURRENT\"";
    // An entry switched off by either key is left untouched even when its program is gone.
    QTest::newRow("switched off, program gone")
        << "\"$GONE\"" << QByteArray("X-GNOME-Autostart-enabled=false\n") << false << QString();
    QTest::newRow("hidden, program gone")
        << "\"$GONE\"" << QByteArray("Hidden=true\n") << false << QString();
}

void TestAutostart::migration()
{
    QFETCH(QString, exec);
    QFETCH(QByteArray, extra);
    QFETCH(bool, rewritten);
    QFETCH(QString, execAfter);

    // "current dir" contains a space, so a rewritten Exec must quote the path.
    const QString current = makeExecutable("current dir/lanterly");
    const QString other = makeExecutable("other/lanterly");
    const QString gone = m_dir->filePath("gone/lanterly");
    // Replaces $CURRENT, $OTHER and $GONE with the paths made here. The by-value copy is what gets
    // changed.
    auto expand = [&](QString text) {
        return text.replace("$CURRENT", current).replace("$OTHER", other).replace("$GONE", gone);
    };

    // Around the Exec line sit a leading comment, a delay key, the row's extra lines and a second
    // group with its own Exec. The byte comparisons below require all of them to survive.
    const QByteArray content = "# written by hand\n[Desktop Entry]\nType=Application\n"
                               "Name=Lanterly\nExec="
        + expand(exec).toUtf8() + "\nX-GNOME-Autostart-Delay=5\n" + extra
        + "\n[Desktop Action quit]\nExec=/bin/false\n";
    writeAll(entryPath(), content);

    Autostart autostart(entryPath(), current);
    QCOMPARE(autostart.migrateIfNeeded(), rewritten);
    const QByteArray after = readAll(entryPath());
    // A row without a rewrite must leave the file byte for byte as written.
    if (!rewritten) {
        QCOMPARE(after, content);
        return;
    }
    QCOMPARE(execLine(entryPath()), expand(execAfter));
    // Only the Exec line of the entry's own group changed.
    QByteArray expected = content;
    // QByteArray::replace changes every occurrence. The action group's Exec=/bin/false never
    // equals the main Exec line, so only that line is swapped.
    expected.replace(
        "Exec=" + expand(exec).toUtf8() + "\n", "Exec=" + expand(execAfter).toUtf8() + "\n");
    QCOMPARE(after, expected);
    // The rewritten entry must still count as enabled.
    QVERIFY(autostart.isEnabled());

    // Once repointed, the next start leaves it alone.
    QVERIFY(!autostart.migrateIfNeeded());
    QCOMPARE(readAll(entryPath()), after);
}

void TestAutostart::migrationWithoutEntryCreatesNone()
{
    Autostart autostart(entryPath(), makeExecutable("lanterly"));
    // With no entry present, migration reports nothing done and creates no file.
    QVERIFY(!autostart.migrateIfNeeded());
    QVERIFY(!QFile::exists(entryPath()));

    // An entry of ours without any Exec line is rebuilt.
    writeAll(entryPath(), "[Desktop Entry]\nType=Application\nName=Lanterly\n");
    // The rebuilt Exec must point at the executable passed to the constructor.
    QVERIFY(autostart.migrateIfNeeded());
    QCOMPARE(Autostart::programOfExec(execLine(entryPath())), m_dir->filePath("lanterly"));
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
