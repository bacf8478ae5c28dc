// The shortcut recorder on a real X server: while it records, the application holds none of
// its global key grabs (another client can take the combinations), and afterwards it holds
// them again, the newly recorded one included. The X server is a private Xvfb started here.

#include "ChildProcesses.h"
#include "CoreTestEnv.h"
#include "TestPreferences.h"

#include "platform/gui/GlobalShortcuts.h"
#include "platform/gui/ShortcutRecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// Starts Xvfb on a free display and points DISPLAY at it; false when it cannot run here.
bool startXvfb(ChildProcesses &children)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return false;
    const std::string display = children.startXvfb("640x480x24");
    if (display.empty())
        return false;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
}

// Whether another X client is refused the combination (someone holds it), asked through a
// connection of its own.
bool heldByUs(quint32 keysym, quint16 modifiers)
{
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(other)) {
        xcb_disconnect(other);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    bool held = false;
    if (codes && codes[0] != XCB_NO_SYMBOL) {
        xcb_generic_error_t *error = xcb_request_check(other,
            xcb_grab_key_checked(
                other, 1, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        held = error != nullptr;
        free(error);
    }
    free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(other); // lets go of anything it took
    return held;
}

constexpr quint16 kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr quint32 kL = 'l';
constexpr quint32 kK = 'k';

} // namespace

class TestRecorderX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X server for this test");
        CoreTestEnv::enableTestMode();
        CoreTestEnv::prefs();
    }

    void grabsLetGoWhileRecording()
    {
        Preferences &prefs = testPreferences();
        GlobalShortcuts shortcuts(prefs);
        QVERIFY(shortcuts.isAvailable());
        QStringList reports;
        shortcuts.setMessageHandler([&reports](const QString &line) { reports << line; });
        int presses = 0;
        shortcuts.onKeyUp("allLightsOff", [&presses] { ++presses; });
        shortcuts.setShortcut("allLightsOff", QKeySequence("Ctrl+Alt+L"));
        QVERIFY(heldByUs(kL, kCtrlAlt));

        QWidget window;
        auto *recorder = new ShortcutRecorder(&shortcuts, "allLightsOff", &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(recorder->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QVERIFY(!heldByUs(kL, kCtrlAlt));

        // Escape: the old binding back in force.
        QTest::keyClick(recorder, Qt::Key_Escape);
        QVERIFY(!recorder->isRecording());
        QVERIFY(heldByUs(kL, kCtrlAlt));

        // A new combination: held from then on, the old one free.
        QTest::mouseClick(recorder->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(!heldByUs(kL, kCtrlAlt));
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!recorder->isRecording());
        QVERIFY(heldByUs(kK, kCtrlAlt));
        QVERIFY(!heldByUs(kL, kCtrlAlt));
        QCOMPARE(prefs.string("shortcut_allLightsOff"), QString("Ctrl+Alt+K"));
        QCOMPARE(presses, 0);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
    }

    // A stored hotkey that names no key (edited by hand, say) is reported with the text as it
    // is stored, so the user can tell which one it is.
    void unparseableHotkeyIsNamed()
    {
        Preferences &prefs = testPreferences();
        prefs.setString("shortcut_allLightsOff", "Ctrl+Alt+Bogus");
        GlobalShortcuts shortcuts(prefs);
        QStringList reports;
        shortcuts.setMessageHandler([&reports](const QString &line) { reports << line; });
        shortcuts.onKeyUp("allLightsOff", [] {});
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports.first().contains("Ctrl+Alt+Bogus"), qPrintable(reports.first()));
        QVERIFY2(reports.first().contains("allLightsOff"), qPrintable(reports.first()));
        prefs.remove("shortcut_allLightsOff");
    }
};

int main(int argc, char *argv[])
{
    ChildProcesses children;
    const bool haveX = startXvfb(children);
    setenv("QT_QPA_PLATFORM", haveX ? "xcb" : "offscreen", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        TestRecorderX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_recorderx11.moc"
