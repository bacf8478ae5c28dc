// `lanterly --action NAME` on a private session bus: a known name reaches the running instance
// and ends with status 0; an unknown one is refused with the list of names (status 2) without
// asking anyone; with no instance running it says so (status 1).

#include "LanterlyConfig.h"
#include "PrivateBus.h"
#include "core/HotKeys.h"
#include "platform/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

class TestCommandAction : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Every test shares one private bus, started here; without dbus-daemon the whole case is
        // skipped rather than failed.
        if (PrivateBus::daemonPath().isEmpty())
            QSKIP("dbus-daemon is not installed (package dbus-daemon)");
        QVERIFY(m_bus.start());
    }

    void action_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says"); // on the error stream
        QTest::newRow("known") << true << "allLightsDarker" << 0 << QString();
        // The expected text is only the start of the refusal message, checked with contains below,
        // so the rest of the listed names may change freely.
        QTest::newRow("unknown") << true << "allLightsPurple" << 2
                                 << "\"allLightsPurple\" is no action. The actions are: "
                                    "allLightsOff, allLightsOn,";
        // With running false no SingleInstance claims the app id, so the command finds no one to
        // ask, and the spy stays null so no signal count is checked.
        QTest::newRow("no instance") << false << "allLightsOff" << 1 << "Lanterly is not running";
    }
    void action()
    {
        QFETCH(bool, running);
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, says);

        // Both live only for one row, so each row starts with no instance holding the app id
        // unless it makes one.
        std::unique_ptr<SingleInstance> instance;
        std::unique_ptr<QSignalSpy> asked;
        if (running) {
            instance = std::make_unique<SingleInstance>(
                QStringLiteral(LANTERLY_APP_ID), m_bus.address());
            instance->setActionNames(HotKeyNames::all());
            bool claimed = false;
            instance->claim([&claimed](const SingleInstance::Claim &claim) {
                claimed = claim.role == SingleInstance::Role::Primary;
            });
            // The command must not start before the claim has made this instance the primary, or
            // it could find no one to ask.
            QTRY_VERIFY(claimed);
            // The spy is made after the claim, so it counts only the requests sent by the command.
            asked = std::make_unique<QSignalSpy>(instance.get(), &SingleInstance::actionRequested);
        }

        QProcess command;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
        // No display: the command line needs none.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        command.setProcessEnvironment(env);
        command.start(QStringLiteral(LANTERLY_EXECUTABLE), {"--action", name});
        // The instance answers from this event loop while the command waits.
        QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 20'000);
        // Checked before the exit code, so a crash fails here instead of as an unexpected status.
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(command.readAllStandardError());
        QCOMPARE(command.exitCode(), status);
        if (says.isEmpty())
            QVERIFY2(err.isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(says), qPrintable(err));
        if (asked) {
            // A known name gives exactly one actionRequested, carrying the name as its first
            // argument; a refused name gives none.
            QCOMPARE(asked->size(), status == 0 ? 1 : 0);
            if (status == 0)
                QCOMPARE(asked->at(0).at(0).toString(), name);
        }
    }

    // The running instance refuses a name it has no action for, also when asked directly.
    void instanceRefusesUnknownNames()
    {
        SingleInstance instance(QStringLiteral(LANTERLY_APP_ID), m_bus.address());
        instance.setActionNames(HotKeyNames::all());
        bool claimed = false;
        instance.claim([&claimed](const SingleInstance::Claim &claim) {
            claimed = claim.role == SingleInstance::Role::Primary;
        });
        QTRY_VERIFY(claimed);
        QSignalSpy asked(&instance, &SingleInstance::actionRequested);
        // A second, named connection to the same private bus, so the call reaches the instance
        // from another client; it is dropped by that name at the end.
        QDBusConnection caller = QDBusConnection::connectToBus(m_bus.address(), "caller");
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral(LANTERLY_APP_ID),
            "/org/lanterly/Lanterly", SingleInstance::interfaceName(), "PerformAction");
        // A string absent from HotKeyNames::all(), so the instance must answer with the
        // UnknownAction error and emit nothing.
        call << QStringLiteral("rm -rf");
        // Asynchronous so that QTRY_VERIFY keeps this process's event loop turning, which the
        // instance needs in order to answer.
        QDBusPendingCall pending = caller.asyncCall(call);
        QTRY_VERIFY(pending.isFinished());
        QVERIFY(pending.isError());
        QCOMPARE(pending.error().name(), "org.lanterly.Lanterly.Error.UnknownAction");
        QCOMPARE(asked.size(), 0);
        QDBusConnection::disconnectFromBus("caller");
    }

private:
    PrivateBus m_bus;
};

QTEST_MAIN(TestCommandAction)
#include "tst_commandaction.moc"
