// The application quits on SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, the end of the session)
// the way its menu's Quit does: promptly and with a normal exit, not killed by the signal. The
// app runs offscreen with its own home and configuration and no buses; its stored bridge is a
// loopback port that refuses, so nothing leaves the machine and no search runs.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

class TestAppQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void quitsOnSignal_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void quitsOnSignal()
    {
        QFETCH(int, number);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QTcpSocket refusing; // bound, never listening: the stored bridge refuses at once
        QVERIFY(refusing.bind(QHostAddress::LocalHost, 0));
        const QByteArray prefs = QByteArray(R"({"bridgeIP":"127.0.0.1:)")
            + QByteArray::number(refusing.localPort()) + "\"}";
        for (const QString &sub :
            {QStringLiteral("config/Lanterly"), QStringLiteral("config/lanterly.org/Lanterly")}) {
            QVERIFY(QDir().mkpath(dir.filePath(sub)));
            QFile file(dir.filePath(sub + "/preferences.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(prefs);
        }
        QVERIFY(QDir().mkpath(dir.filePath("home")));
        QVERIFY(QFile::setPermissions(
            dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // No buses: no keyring, no tray host, no other instance to find.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(name, qEnvironmentVariable(name));

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(LANTERLY_APP_BINARY), {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        QByteArray output;
        // The launch connect runs once start-up is done, well after the handlers are in place.
        const bool running = QTest::qWaitFor(
            [&] {
                app.waitForReadyRead(50);
                output += app.readAll();
                return output.contains("Attempting to connect to bridge on: ")
                    || app.state() == QProcess::NotRunning;
            },
            60000);
        QVERIFY2(running && app.state() == QProcess::Running, output.constData());

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid_t(app.processId()), number), 0);
        const bool ended = app.waitForFinished(10000);
        const qint64 elapsed = sinceSignal.elapsed();
        output += app.readAll();
        if (!ended) {
            app.kill();
            app.waitForFinished();
        }
        QVERIFY2(ended, output.constData());
        QVERIFY2(app.exitStatus() == QProcess::NormalExit, output.constData());
        QCOMPARE(app.exitCode(), 0);
        // Background work gets half a second; the bounds that would hold a quit otherwise are
        // ten seconds (a bridge request) or more (a call on the bus). Exiting itself can take a
        // few seconds on a busy machine with the sanitizers' checks at exit.
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestAppQuitSignals)
#include "tst_appquitsignals.moc"
