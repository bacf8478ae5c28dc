// Dark or light follows the desktop's preference as the desktop portal states it: a fake
// portal on a private session bus (a dbus-daemon of the test's own) switches its color-scheme
// setting and the views follow; without a portal the desktop's palette decides.
//
// The fake portal answers on the same thread as the watcher asks, so a blocking call from the
// watcher would stall until D-Bus gave up and every case here would fail.

#include "PanelTestEnv.h"
#include "PrivateBus.h"
#include "TestPreferences.h"
#include "panel/ContentView.h"
#include "panel/Theme.h"
#include "platform/gui/ColorSchemeWatcher.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace PanelTest;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

} // namespace

// The desktop portal's Settings interface, holding the one setting the watcher reads. An old
// portal (version 1) has Read only, which wraps its answer in one more variant.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    bool readOneKnown = true;
    int reads = 0;

    explicit FakePortal(QDBusConnection bus)
        : m_bus(bus)
    {
    }

    void change(uint value)
    {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
        signal << kNamespace << kKey << QVariant::fromValue(QDBusVariant(value));
        QVERIFY(m_bus.send(signal));
    }

public slots:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key)
    {
        ++reads;
        if (!readOneKnown) {
            sendErrorReply(QDBusError::UnknownMethod, "No such method ReadOne");
            return {};
        }
        if (nameSpace != kNamespace || key != kKey) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return {};
        }
        return QDBusVariant(scheme);
    }
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        ++reads;
        if (nameSpace != kNamespace || key != kKey) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

private:
    QDBusConnection m_bus;
};

class TestColorScheme : public QObject
{
    Q_OBJECT

    PrivateBus m_bus;
    QString m_address;
    std::unique_ptr<FakePortal> m_portal;
    int m_connections = 0;
    QStringList m_connectionNames;

    QDBusConnection privateBus(const QString &role)
    {
        const QString name = QStringLiteral("%1-%2").arg(role).arg(++m_connections);
        m_connectionNames << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Puts a portal on the bus, holding scheme.
    void startPortal(uint scheme, bool readOneKnown = true)
    {
        QDBusConnection portalBus = privateBus("portal");
        QVERIFY(portalBus.isConnected());
        m_portal = std::make_unique<FakePortal>(portalBus);
        m_portal->scheme = scheme;
        m_portal->readOneKnown = readOneKnown;
        QVERIFY(portalBus.registerObject(kPath, m_portal.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(portalBus.registerService(kService));
    }

    static QColor windowColour() { return QApplication::palette().color(QPalette::Window); }

    // The panel's background as painted (its left edge, halfway down).
    static QColor panelPixel(ContentView &view)
    {
        const QImage image = view.grab().toImage();
        return QColor::fromRgb(image.pixel(2, image.height() / 2));
    }

private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        if (PrivateBus::daemonPath().isEmpty())
            QSKIP("dbus-daemon is not installed (package dbus-daemon)");
    }

    void init()
    {
        testPreferences().clear();
        QVERIFY(m_bus.start());
        m_address = m_bus.address();
    }

    void cleanup()
    {
        m_portal.reset();
        for (const QString &name : std::as_const(m_connectionNames))
            QDBusConnection::disconnectFromBus(name);
        m_connectionNames.clear();
        m_bus.stop();
        QApplication::setPalette(QPalette());
    }

    void portalValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // -1 none, 0 light, 1 dark
        QTest::newRow("no preference") << QVariant(uint(0)) << -1;
        QTest::newRow("prefer dark") << QVariant(uint(1)) << 1;
        QTest::newRow("prefer light") << QVariant(uint(2)) << 0;
        QTest::newRow("unknown value") << QVariant(uint(7)) << -1;
        QTest::newRow("wrong type") << QVariant(QStringLiteral("dark")) << -1;
        QTest::newRow("in a variant") << QVariant::fromValue(QDBusVariant(uint(1))) << 1;
        QTest::newRow("in two variants")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(2))))) << 0;
    }
    void portalValues()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        const std::optional<ColorScheme> scheme = ColorSchemeWatcher::fromPortalValue(value);
        QCOMPARE(scheme.has_value() ? int(*scheme == ColorScheme::dark) : -1, expected);
    }

    // Both the current protocol (ReadOne) and the old one (Read only).
    void viewsFollowThePortal_data()
    {
        QTest::addColumn<bool>("readOneKnown");
        QTest::newRow("ReadOne") << true;
        QTest::newRow("Read only") << false;
    }
    void viewsFollowThePortal()
    {
        QFETCH(bool, readOneKnown);
        QApplication::setPalette(lightPalette()); // the desktop's own palette is light
        startPortal(1, readOneKnown);
        PanelTestEnv env;
        ContentView view(&env.settings(), env.builders(), env.connection());
        view.resize(200, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!Theme::isDark(&view));

        ColorSchemeWatcher watcher(privateBus("app"));
        Theme::followPreference(watcher);
        // The question is asked, not waited for.
        QVERIFY(!watcher.isSettled());
        QTRY_VERIFY(watcher.isSettled());
        QCOMPARE(watcher.preference(), std::optional(ColorScheme::dark));
        QTRY_VERIFY(Theme::isDark(&view));
        QTRY_VERIFY(panelPixel(view).lightness() < 60);
        QVERIFY(Theme::isDark(nullptr)); // windows opened later too

        m_portal->change(2);
        QTRY_COMPARE(watcher.preference(), std::optional(ColorScheme::light));
        QTRY_VERIFY(!Theme::isDark(&view));
        QTRY_VERIFY(panelPixel(view).lightness() > 200);

        m_portal->change(1);
        QTRY_VERIFY(Theme::isDark(&view));
        // No preference: the desktop's own palette again.
        m_portal->change(0);
        QTRY_VERIFY(!watcher.preference());
        QTRY_COMPARE(windowColour(), lightPalette().color(QPalette::Window));
        // The view takes on the application's palette by way of the event loop, not at once.
        QTRY_VERIFY(!Theme::isDark(&view));
    }

    // A light preference on a desktop whose palette is dark.
    void lightPreferenceOnADarkDesktop()
    {
        QApplication::setPalette(darkPalette());
        startPortal(2);
        ColorSchemeWatcher watcher(privateBus("app"));
        Theme::followPreference(watcher);
        QTRY_VERIFY(watcher.isSettled());
        QVERIFY(!Theme::isDark(nullptr));
        // Text stays readable on the window in the palette made for it.
        const QPalette p = QApplication::palette();
        QVERIFY(p.color(QPalette::WindowText).lightness() < 100);
        QVERIFY(p.color(QPalette::Base).lightness() > 200);
    }

    // Other settings and other namespaces change nothing.
    void otherSettingsAreIgnored()
    {
        QApplication::setPalette(lightPalette());
        startPortal(2);
        ColorSchemeWatcher watcher(privateBus("app"));
        QTRY_VERIFY(watcher.isSettled());
        QSignalSpy changed(&watcher, &ColorSchemeWatcher::preferenceChanged);
        QDBusMessage other = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
        other << QStringLiteral("org.gnome.desktop.interface") << kKey
              << QVariant::fromValue(QDBusVariant(uint(1)));
        QVERIFY(QDBusConnection(m_connectionNames.first()).send(other));
        m_portal->change(1); // delivered after the other one
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(watcher.preference(), std::optional(ColorScheme::dark));
    }

    // No portal on the bus, or no bus at all: no preference, the palette decides.
    void withoutAPortalThePaletteDecides_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("bus without portal") << true;
        QTest::newRow("no bus") << false;
    }
    void withoutAPortalThePaletteDecides()
    {
        QFETCH(bool, bus);
        QApplication::setPalette(darkPalette());
        QDBusConnection connection = bus
            ? privateBus("app")
            : QDBusConnection::connectToBus(
                "unix:path=" + m_bus.filePath("no-such-bus"), "lanterly-no-bus");
        if (!bus)
            m_connectionNames << QStringLiteral("lanterly-no-bus");
        ColorSchemeWatcher watcher(connection);
        Theme::followPreference(watcher);
        QTRY_VERIFY(watcher.isSettled());
        QVERIFY(!watcher.preference());
        QCOMPARE(windowColour(), darkPalette().color(QPalette::Window));

        PanelTestEnv env;
        ContentView view(&env.settings(), env.builders(), env.connection());
        view.resize(200, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(Theme::isDark(&view));
        QApplication::setPalette(lightPalette());
        QTRY_VERIFY(!Theme::isDark(&view));
        QTRY_VERIFY(panelPixel(view).lightness() > 200);
    }
};

QTEST_MAIN(TestColorScheme)
#include "tst_colorscheme.moc"
