/*
 * Checks that debug data never holds the bridge key. The first test calls maskedLog directly. The
 * second logs lines holding a key through AppSettings, then runs sendDebugData on the scripts in
 * the source tree. It waits for the log line that names the written report, then reads that file
 * back and checks its contents.
 */
#include "StdoutCapture.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/DebugReport.h"

#include "platform/Preferences.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Runs the diagnostic script the application ships, the way "Send Debug Data" does.
class TestDebugReport : public QObject
{
    Q_OBJECT
private slots:
    void maskingReplacesEveryOccurrence()
    {
        const QString key = QStringLiteral("k3y-of-the-bridge-0123456789abcdef");
        const QStringList out
            = maskedLog({"GET api/" + key + "/lights", "plain line", key + key}, key);
        // Each occurrence becomes exactly eight asterisks whatever the key's length: the
        // 34-character key in the URL turns into eight, and the key written twice becomes sixteen.
        QCOMPARE(out, (QStringList {"GET api/********/lights", "plain line", "****************"}));
        // An empty key leaves the lines untouched.
        QCOMPARE(maskedLog({"x"}, QString()), QStringList {"x"});
    }

    void shippedScriptWritesAReportWithoutTheKey()
    {
        QTemporaryDir home;
        // The report must land under this cache directory, as checked below, and the desktop name
        // is expected back in it as "Desktop: TestDesk".
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "TestDesk");

        Preferences prefs(home.filePath("preferences.json"));
        ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
        AppSettings settings(prefs, clock);
        const QString key = QStringLiteral("Zq9secretKeyOfTheBridge4711abcdefABCDEF00");
        settings.setHueKey(key);
        {
            // The log echoes to stdout; a key must never reach the test's output.
            StdoutCapture quiet;
            settings.logger(QStringLiteral("Connecting to Bridge: [127.0.0.1]"));
            settings.logger(
                QStringLiteral("request api/") + key + QStringLiteral("/lights failed"));
            settings.logger(QStringLiteral("stray key ") + key);
            quiet.finish();
        }
        // The report is written asynchronously, so counting the lines first lets the wait below
        // notice the one it appends, allowing up to thirty seconds.
        const qsizetype before = settings.log().size();

        sendDebugData(settings, QStringLiteral(LANTERLY_SOURCE_DIR "/resources/scripts"));
        QTRY_VERIFY_WITH_TIMEOUT(settings.log().size() > before, 30000);
        const QString last = settings.log().constLast();
        const QRegularExpression written(QStringLiteral("^Debug report written to (.+)$"));
        const auto match = written.match(last);
        QVERIFY2(match.hasMatch(), qPrintable(last));
        const QString path = match.captured(1);
        QVERIFY2(path.startsWith(home.filePath("cache")), qPrintable(path));

        QFile report(path);
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        QVERIFY(text.contains(QStringLiteral("Desktop: TestDesk")));
        QVERIFY(text.contains(QStringLiteral("Qt: ") + QString::fromLatin1(qVersion())));
        QVERIFY(text.contains(QStringLiteral("Connecting to Bridge: [127.0.0.1]")));
        // The failed request was logged with the key inside, so the report must carry that line
        // with the key masked.
        QVERIFY(text.contains(QStringLiteral("api/********/lights")));
        QVERIFY2(!text.contains(key), "the report holds the key");
    }
};

QTEST_GUILESS_MAIN(TestDebugReport)
#include "tst_debugreport.moc"
