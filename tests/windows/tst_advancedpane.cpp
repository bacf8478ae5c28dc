// The "Advanced" settings pane: display options stored by their setters, launch at login,
// the tray icon picker and the support pages.

#include "SettingsTestEnv.h"
#include "TestPreferences.h"

#include "LanterlyConfig.h"
#include "ShellTestEnv.h"
#include "shell/AppShell.h"
#include "windows/PreferencesAdvancedView.h"
#include "windows/PreferencesWindowController.h"
#include "windows/SegmentedControl.h"
#include "windows/SwitchToggle.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace SettingsTest;

// Receives the pages that would open in the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order the pages were opened; supportButtonsOpenTheSitePages compares the whole list,
    // order included.
    QList<QUrl> opened;
public slots:
    // Reached by QDesktopServices::openUrl through the slot name "open" given in initTestCase, so
    // it has to stay a slot under that name.
    void open(const QUrl &url) { opened << url; }
};

namespace {
// Every key the pane can write; storedKeys() lists the ones present, so an empty list shows that a
// step stored nothing.
const QStringList kStoredKeys {"appIcon", "showColorBarsForRooms", "showColorBarsForLights",
    "showScenes", "showZones", "activePanel"};

QStringList storedKeys()
{
    QStringList found;
    for (const QString &key : kStoredKeys)
        if (testPreferences().contains(key))
            found << key;
    return found;
}

// Icons are compared by their pixels at tray size, since two QIcon objects for the same image do
// not compare equal.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(22, 22)).toImage();
}
} // namespace

class TestAdvancedPane : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    UrlCatcher m_urls;

    // Each call makes a new Autostart over the same entry file in the test's folder, so the view
    // and the checks work on one file.
    Autostart autostart() const
    {
        return Autostart(m_dir.filePath("autostart/lanterly.desktop"), "/usr/bin/lanterly");
    }

private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        QVERIFY(m_dir.isValid());
        // With these handlers, links the pane opens land in m_urls instead of a browser.
        QDesktopServices::setUrlHandler("https", &m_urls, "open");
        QDesktopServices::setUrlHandler("http", &m_urls, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    void init()
    {
        // The preferences are shared by every test of this executable, and a removed entry makes
        // each test start with launch at login off.
        testPreferences().clear();
        QFile::remove(autostart().entryPath());
        m_urls.opened.clear();
    }

    void openingWritesNothingAndShowsTheValues()
    {
        SettingsTestEnv env;
        AppSettings &s = env.settings();
        s.setShowZones(false);
        s.setAppIcon("Icon_Lamp3");
        // Cleared after the setters, so whatever storedKeys() finds afterwards was written by
        // opening the view alone.
        testPreferences().clear();

        PreferencesAdvancedView view(&s, autostart());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle();
        QCOMPARE(storedKeys(), QStringList());
        QVERIFY(find<SwitchToggle>(&view, "showColorBarsForRooms")->isChecked());
        QVERIFY(find<SwitchToggle>(&view, "showColorBarsForLights")->isChecked());
        QVERIFY(!find<SwitchToggle>(&view, "showScenes")->isChecked());
        QVERIFY(!find<SwitchToggle>(&view, "showZones")->isChecked());
        // Off because init() removed the autostart entry.
        QVERIFY(!find<SwitchToggle>(&view, "runAtStart")->isChecked());
        QCOMPARE(find<SegmentedControl>(&view, "appIconPicker")->currentValue(), "Icon_Lamp3");
    }

    void togglesStoreTheirKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("rooms") << "showColorBarsForRooms";
        QTest::newRow("lights") << "showColorBarsForLights";
        QTest::newRow("scenes") << "showScenes";
        QTest::newRow("zones") << "showZones";
    }
    void togglesStoreTheirKeys()
    {
        QFETCH(QString, name);
        SettingsTestEnv env;
        AppSettings &s = env.settings();
        PreferencesAdvancedView view(&s, autostart());
        SwitchToggle *toggle = find<SwitchToggle>(&view, name);
        // Relies on each toggle's object name matching the AppSettings property it switches.
        const bool before = s.property(name.toLatin1()).toBool();
        // Set to 1 so that a reset of the stored tab to 0 can be seen.
        testPreferences().setInteger("activePanel", 1);

        click(toggle);
        QCOMPARE(s.property(name.toLatin1()).toBool(), !before);
        QCOMPARE(testPreferences().storedBoolean(name), std::optional<bool>(!before));
        click(toggle);
        QCOMPARE(s.property(name.toLatin1()).toBool(), before);
        QCOMPARE(testPreferences().storedBoolean(name), std::optional<bool>(before));
        // Only switching "Show Scene Panel" off resets the stored tab.
        QCOMPARE(testPreferences().integer("activePanel"), name == "showScenes" ? 0 : 1);

        // A change made elsewhere shows at once.
        s.setProperty(name.toLatin1(), !before);
        // Changed through the settings object, not the switch: the switch follows without a click.
        QCOMPARE(toggle->isChecked(), !before);
    }

    // On leaves the stored tab at 1; only the later switch off brings it back to 0.
    void sceneSwitchOnStoresOnlyItsKey()
    {
        SettingsTestEnv env;
        PreferencesAdvancedView view(&env.settings(), autostart());
        testPreferences().setInteger("activePanel", 1);
        click(find<SwitchToggle>(&view, "showScenes"));
        QCOMPARE(testPreferences().storedBoolean("showScenes"), std::optional<bool>(true));
        QCOMPARE(testPreferences().integer("activePanel"), 1);
        click(find<SwitchToggle>(&view, "showScenes"));
        QCOMPARE(testPreferences().storedBoolean("showScenes"), std::optional<bool>(false));
        QCOMPARE(testPreferences().integer("activePanel"), 0);
    }

    void runAtStartWritesTheAutostartEntry()
    {
        SettingsTestEnv env;
        PreferencesAdvancedView view(&env.settings(), autostart());
        SwitchToggle *toggle = find<SwitchToggle>(&view, "runAtStart");
        click(toggle);
        QVERIFY(toggle->isChecked());
        // The entry file is what the next call to autostart() reads, since each call builds a new
        // object.
        QVERIFY(QFile::exists(autostart().entryPath()));
        QVERIFY(autostart().isEnabled());
        click(toggle);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!autostart().isEnabled());

        // Changed outside the application: the switch reads the entry when the pane shows.
        QVERIFY(autostart().setEnabled(true));
        // The switch was off; showing the pane makes it read the entry file again.
        view.show();
        QVERIFY(toggle->isChecked());
    }

    void runAtStartThatCannotBeWrittenSwitchesBack()
    {
        SettingsTestEnv env;
        // A directory cannot be made below a plain file.
        QFile blocker(m_dir.filePath("blocker"));
        // An empty file where the autostart folder would go makes creating that folder fail.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PreferencesAdvancedView view(
            &env.settings(), Autostart(m_dir.filePath("blocker/autostart/x.desktop"), "/bin/x"));
        SwitchToggle *toggle = find<SwitchToggle>(&view, "runAtStart");
        click(toggle);
        // The failed write turns the switch back off instead of leaving it showing a state that
        // was not stored.
        QVERIFY(!toggle->isChecked());
    }

    void iconPickerStoresTheChoice_data()
    {
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 0 << "Icon_Lamp0";
        QTest::newRow("third") << 2 << "Icon_Lamp2";
        QTest::newRow("fourth") << 3 << "Icon_Lamp3";
    }
    void iconPickerStoresTheChoice()
    {
        QFETCH(int, segment);
        QFETCH(QString, name);
        SettingsTestEnv env;
        AppSettings &s = env.settings();
        s.setAppIcon("Icon_Lamp1");
        PreferencesAdvancedView view(&s, autostart());
        auto *picker = find<SegmentedControl>(&view, "appIconPicker");
        // The picker keeps four segments within a fixed width of 100.
        QCOMPARE(picker->count(), 4);
        QCOMPARE(picker->width(), 100);

        // Segment 0 is Icon_Lamp0, so the chosen row's index matches the digit in the name, e.g.
        // segment 2 gives Icon_Lamp2.
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(segment).center());
        QCOMPARE(s.appIcon(), name);
        QCOMPARE(picker->currentValue(), name);
        QCOMPARE(testPreferences().string("appIcon"), std::optional<QString>(name));
    }

    void iconChangesOnlyAreStored()
    {
        SettingsTestEnv env;
        AppSettings &s = env.settings();
        PreferencesAdvancedView view(&s, autostart());
        auto *picker = find<SegmentedControl>(&view, "appIconPicker");

        // The segment already chosen changes nothing.
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(0).center());
        // With cleared preferences the icon is Icon_Lamp0, the first segment, so this click is no
        // change and writes no key.
        QCOMPARE(storedKeys(), QStringList());

        // A name set elsewhere is shown and stored, even one without an image.
        s.setAppIcon("Icon_Lamp9");
        // No segment shows Icon_Lamp9, so none is selected, yet the name is still stored.
        QCOMPARE(picker->currentIndex(), -1);
        QCOMPARE(testPreferences().string("appIcon"), std::optional<QString>("Icon_Lamp9"));
        s.setAppIcon("Icon_Lamp1");
        QCOMPARE(picker->currentValue(), "Icon_Lamp1");

        // The keys move the choice too.
        picker->setFocus();
        // From Icon_Lamp1, one step right selects the next segment, Icon_Lamp2.
        QTest::keyClick(picker, Qt::Key_Right);
        QCOMPARE(s.appIcon(), "Icon_Lamp2");
        QCOMPARE(testPreferences().string("appIcon"), std::optional<QString>("Icon_Lamp2"));
    }

    // The first environment ends with its scope before the second is built, and the second starts
    // from the same shared preferences, which is how the choice reaches the next start.
    void iconPickerChangesTheTrayIconAndTheNextStart()
    {
        {
            ShellTestEnv env;
            env.start();
            QWidget *pane = env.shell.preferencesWindowController()->paneWidget(
                PreferencesWindowController::Pane::Advanced);
            auto *picker = find<SegmentedControl>(pane, "appIconPicker");
            QVERIFY(picker);
            // After start the tray shows the icon chosen when nothing is stored.
            QVERIFY(iconImage(env.shell.statusBarItem()->icon())
                == iconImage(AppShell::statusIcon("Icon_Lamp0")));
            QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(2).center());
            QVERIFY(iconImage(env.shell.statusBarItem()->icon())
                == iconImage(AppShell::statusIcon("Icon_Lamp2")));
            // Checks the icon really changed, not only that both images happen to match.
            QVERIFY(iconImage(env.shell.statusBarItem()->icon())
                != iconImage(AppShell::statusIcon("Icon_Lamp0")));
        }
        ShellTestEnv next;
        next.start();
        QCOMPARE(next.settings().appIcon(), "Icon_Lamp2");
        QVERIFY(iconImage(next.shell.statusBarItem()->icon())
            == iconImage(AppShell::statusIcon("Icon_Lamp2")));
    }

    void supportButtonsOpenTheSitePages()
    {
        SettingsTestEnv env;
        // A bare controller with the pane set by hand, so no shell has to start.
        PreferencesWindowController controller;
        controller.setPaneWidget(PreferencesWindowController::Pane::Advanced,
            new PreferencesAdvancedView(&env.settings(), autostart()));
        controller.showWindow();
        controller.showPane(PreferencesWindowController::Pane::Advanced);
        QWidget *window = controller.window();

        click(find(window, "helpButton"));
        click(find(window, "feedbackButton"));
        // Trailing slashes are trimmed first, since a site address ending in "/" would otherwise
        // give "//faq".
        QString site = LANTERLY_WEBSITE_URL;
        while (site.endsWith('/'))
            site.chop(1);
        QCOMPARE(m_urls.opened, (QList<QUrl> {QUrl(site + "/faq"), QUrl(site + "/feedback")}));
        // Opening the pages leaves the preferences window open.
        QVERIFY(window->isVisible());
    }
};

// QTEST_MAIN creates the application object, a QApplication when widgets are linked, before
// running every private slot in order.
QTEST_MAIN(TestAdvancedPane)
#include "tst_advancedpane.moc"
