// A first start on a dark desktop whose portal answers only after the welcome window was
// built: the window follows the answer, and its sentence is legible on the dark window (it
// used to keep the near-black colour of the light palette it was built with).

#include "Contrast.h"
#include "PrivateBus.h"
#include "SettingsTestEnv.h"
#include "TestPalettes.h"
#include "TestPreferences.h"

#include "panel/Theme.h"
#include "platform/gui/ColorSchemeWatcher.h"
#include "windows/Panes.h"
#include "windows/WelcomeView.h"
#include "windows/WindowSlot.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QLabel>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace

// The desktop portal's Settings interface, answering dark to every read once it is let go.
class SlowDarkPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    int reads = 0;
public slots:
    QDBusVariant ReadOne(const QString &, const QString &)
    {
        ++reads;
        return QDBusVariant(uint(1));
    }
};

class TestDarkFirstStart : public QObject
{
    Q_OBJECT
    PrivateBus m_bus;

private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        if (PrivateBus::daemonPath().isEmpty())
            QSKIP("dbus-daemon is not installed (package dbus-daemon)");
        QVERIFY(m_bus.start());
    }
    void cleanupTestCase() { m_bus.stop(); }

    void welcomeSentenceOnADarkFirstStart()
    {
        testPreferences().clear();
        QApplication::setPalette(TestPalettes::light());
        QDBusConnection portalBus = m_bus.connect("portal");
        QVERIFY(portalBus.isConnected());
        SlowDarkPortal portal;
        QVERIFY(portalBus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(portalBus.registerService("org.freedesktop.portal.Desktop"));

        // The watcher asks; the portal (on this thread) can answer only once the event loop
        // runs, which is after the window was built.
        ColorSchemeWatcher watcher(m_bus.connect("app"));
        Theme::followPreference(watcher);
        WindowSlot slot;
        WelcomeView *view = showWelcomeWindow(slot, testPreferences());
        QVERIFY(view);
        QVERIFY(!Theme::isDark(view));
        QTRY_VERIFY(watcher.isSettled());
        QCOMPARE(portal.reads, 1);
        QVERIFY(Theme::isDark(view));

        QWidget *window = view->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *sentence = view->findChild<QLabel *>("welcomeSentence");
        QVERIFY(sentence);
        const QImage image = Contrast::renderWindow(window, Qt::magenta);
        const QColor background = Contrast::dominant(image, QRect(2, 2, 12, 12));
        const QColor text = Contrast::farthest(
            image, Contrast::inWindow(sentence, sentence->contentsRect()), background);
        VERIFY_CONTRAST(text, background, 4.5);
        QVERIFY(Contrast::luminance(text) > Contrast::luminance(background));
        delete window;
        QApplication::setPalette(QPalette());
    }
};

QTEST_MAIN(TestDarkFirstStart)
#include "tst_darkfirststart.moc"
