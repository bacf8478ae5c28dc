/*
 * Checks the dispatch and script helpers. UI defers a callable to a later turn of the event loop,
 * and BG runs one on a thread other than the application's. run_script gives an empty string when
 * the script or its interpreter is missing, or when it is called on the GUI thread, and reads a
 * megabyte of output without hanging. releaseVersionNumber yields a value.
 */
#include "StandInScripts.h"
#include "core/Dispatch.h"
#include "core/ReleaseVersion.h"
#include "core/RunScript.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <future>

namespace {
// run_script waits for its process, so the program calls it off the GUI thread; so do the tests.
QString runOffTheGuiThread(const QString &dir, const QString &script, const QStringList &args = {})
{
    // Capturing by reference is sound because get() blocks until the lambda has returned.
    return std::async(std::launch::async, [&] { return run_script(dir, script, args); }).get();
}
} // namespace

class TestMiscHelpers : public QObject
{
    Q_OBJECT
private slots:
    void uiNeverRunsInPlace()
    {
        QStringList order;
        UI([&] { order << "queued"; });
        order << "caller";
        // Right after UI returns, only the caller's entry is present, so the callable has not run
        // in place.
        QCOMPARE(order, QStringList {"caller"});
        // QTRY_COMPARE spins the event loop, which is what lets the queued callable run.
        QTRY_COMPARE(order, (QStringList {"caller", "queued"}));
    }

    void bgRunsOffTheGuiThread()
    {
        QAtomicPointer<QThread> ran;
        BG([&] { ran.storeRelease(QThread::currentThread()); });
        QTRY_VERIFY(ran.loadAcquire() != nullptr);
        // The thread that ran the callable differs from the application object's thread, which is
        // the GUI thread.
        QVERIFY(ran.loadAcquire() != QCoreApplication::instance()->thread());
    }

    void missingScriptReturnsEmpty()
    {
        QTemporaryDir dir;
        QCOMPARE(runOffTheGuiThread(dir.path(), "send_debug"), QString());
    }

    void largeOutputDoesNotDeadlock()
    {
        const StandInScripts scripts(
            "#!/bin/sh\nhead -c 1000000 /dev/zero | tr '\\0' 'x'\necho \" $2\"\n");
        QVERIFY(scripts.isValid());
        const QString out = runOffTheGuiThread(scripts.path(), "send_debug", {"extra"});
        // The script prints one million "x" characters, then " extra\n" from its second argument,
        // which is 7 more characters.
        QCOMPARE(out.size(), 1000000 + 7);
        QVERIFY(out.endsWith(" extra\n"));
    }

    void missingInterpreterReturnsEmpty()
    {
        const StandInScripts scripts({}, StandInScripts::Path::only); // no ruby anywhere on it
        QVERIFY(scripts.isValid());
        const QString out = runOffTheGuiThread(scripts.path(), "send_debug");
        QCOMPARE(out, QString());
    }

    void runScriptRefusesTheGuiThread()
    {
        // A stand-in interpreter that leaves a mark: on the GUI thread it must never start.
        const StandInScripts scripts("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\necho out\n");
        QVERIFY(scripts.isValid());
        // Test slots run on the application thread, so this call is made on the GUI thread.
        const QString onGui = run_script(scripts.path(), "send_debug");
        const QString offGui = runOffTheGuiThread(scripts.path(), "send_debug");
        QCOMPARE(onGui, QString());
        QCOMPARE(offGui, QStringLiteral("out\n")); // the stand-in works where waiting is allowed
    }

    void releaseVersion() { QVERIFY(releaseVersionNumber().has_value()); }
};

QTEST_GUILESS_MAIN(TestMiscHelpers)
#include "tst_mischelpers.moc"
