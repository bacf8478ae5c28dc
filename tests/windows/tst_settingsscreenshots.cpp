// Renders the settings window's connection and advanced panes and the debug window, in the
// dark and the light appearance, into PNG files under test-artifacts/ beside the test
// executable, for a person to look at. Nothing is compared pixel by pixel; the test checks only
// that every state renders.

#include "SettingsTestEnv.h"
#include "TestPalettes.h"
#include "TestPreferences.h"

#include "platform/gui/Translation.h"
#include "windows/ConnectionView.h"
#include "windows/DebugView.h"
#include "windows/Panes.h"
#include "windows/PreferencesAdvancedView.h"
#include "windows/PreferencesWindowController.h"
#include "windows/WindowSlot.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTranslator>

using namespace SettingsTest;

namespace {
// Shows the settings window with the Connection and Advanced panes and then the debug window,
// saving a PNG at each step for the dark and light rows. windows() walks the Connection pane
// through its automatic, manual, error, connected and connected-with-error faces by changing
// AppSettings between saves. Each picture is taken after settle() has let the window follow the
// change. The translator and scripts directory are members, so they live for the whole run.
QString artifactsDir()
{
    // In the build tree, beside the test: never in the sources.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

void save(QWidget *window, const QString &name, bool dark)
{
    settle();
    const QImage image = window->grab().toImage();
    // Example: connection-manual with dark true gives settings-connection-manual-dark.png.
    const QString file
        = artifactsDir() + "/settings-" + name + (dark ? "-dark" : "-light") + ".png";
    QVERIFY2(!image.isNull() && image.save(file), qPrintable(file));
}
} // namespace

class TestSettingsScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        QVERIFY(loadTranslation(m_english, QLocale(QLocale::English, QLocale::UnitedStates)));
        QApplication::installTranslator(&m_english);
        QVERIFY(m_scripts.isValid());
    }
    void init() { testPreferences().clear(); }

    void windows_data() { TestPalettes::addAppearanceRows(); }
    void windows()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        SettingsTestEnv env;
        AppSettings &s = env.settings();
        s.setHueIP("192.168.1.20");
        QTemporaryDir autostart;
        WindowSlot debugWindow;
        PreferencesWindowController controller;
        using Pane = PreferencesWindowController::Pane;
        controller.setPaneWidget(
            Pane::Connection, makeConnectionPane(&s, nullptr, debugWindow, m_scripts.path()));
        // The autostart file path lies in a temporary directory that is removed at the end of the
        // row.
        controller.setPaneWidget(Pane::Advanced,
            new PreferencesAdvancedView(
                &s, Autostart(autostart.filePath("lanterly.desktop"), "/usr/bin/lanterly")));
        controller.showWindow();
        QWidget *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        save(window, "connection-automatic", dark);
        find<QAbstractButton>(window, "manualMode")->click();
        save(window, "connection-manual", dark);
        s.setConnectionErrorMessage("Bridge responded: Press LINK BUTTON and retry");
        save(window, "connection-error", dark);
        // The error is cleared before connecting, so the connected face is shown without it, and
        // then set again for the combined face.
        s.setConnectionErrorMessage(QString());
        s.setBridgeConnected(true);
        save(window, "connection-connected", dark);
        s.setConnectionErrorMessage(
            "Unable to connect to the Hue bridge. Is the IP address correct?");
        save(window, "connection-connected-error", dark);

        controller.showPane(Pane::Advanced);
        save(window, "advanced", dark);

        // Forty log lines give the debug window text to draw.
        for (int i = 1; i <= 40; ++i)
            s.logger(QString("line %1: Attempting to connect to bridge on: 192.168.1.20").arg(i));
        showDebugWindow(debugWindow, &s, m_scripts.path());
        QVERIFY(QTest::qWaitForWindowExposed(debugWindow.window()));
        save(debugWindow.window(), "debug", dark);
        // Leaves the application with a default palette after the row.
        QApplication::setPalette(QPalette());
    }

private:
    QTemporaryDir m_scripts;
    QTranslator m_english;
};

QTEST_MAIN(TestSettingsScreenshots)
#include "tst_settingsscreenshots.moc"
