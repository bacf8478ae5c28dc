// The welcome window: its animation's timing and frames, dismissing it (button or a click on
// the animation), and one window at a time.

#include "ShellTestEnv.h"
#include "TestPreferences.h"

#include "shell/StatusBarMenuWindowController.h"
#include "windows/ImagePlayer.h"
#include "windows/Panes.h"
#include "windows/WelcomeView.h"
#include "windows/WindowSlot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>

namespace {

QList<QWidget *> welcomeWindows()
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("welcomeWindow"))
            found.append(w);
    return found;
}

} // namespace

class TestWelcome : public QObject
{
    Q_OBJECT
    WindowSlot slot;
private slots:
    void initTestCase() { ShellTestEnv::enableTestMode(); }
    void init() { testPreferences().clear(); }
    void cleanup()
    {
        for (QWidget *w : welcomeWindows())
            delete w;
    }

    // Where the animation stands after a number of ticks.
    void ticks_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("resetDelay");
        QTest::newRow("start") << 0 << 0 << 0;
        QTest::newRow("one tick") << 1 << 1 << 0;
        QTest::newRow("seven") << 7 << 7 << 0;
        QTest::newRow("last frame reached") << 62 << 62 << 0;
        QTest::newRow("hold starts: 30 and at once 29") << 63 << 62 << 29;
        QTest::newRow("hold nearly over") << 91 << 62 << 1;
        QTest::newRow("loop restarts") << 92 << 0 << 0;
        QTest::newRow("second loop") << 93 << 1 << 0;
        QTest::newRow("second loop, last frame") << 92 + 62 << 62 << 0;
        QTest::newRow("third loop") << 2 * 92 << 0 << 0;
    }
    void ticks()
    {
        QFETCH(int, ticks);
        QFETCH(int, index);
        QFETCH(int, resetDelay);
        ImagePlayer player;
        for (int i = 0; i < ticks; ++i)
            player.tick();
        QCOMPARE(player.imageIndex(), index);
        QCOMPARE(player.resetDelay(), resetDelay);
    }

    // Frame 62 first shows after 62 ticks, frame 0 again 30 ticks after that.
    void loopTiming()
    {
        ImagePlayer player;
        int firstLast = -1;
        int backToStart = -1;
        for (int tick = 1; tick <= 200 && backToStart < 0; ++tick) {
            player.tick();
            if (firstLast < 0 && player.imageIndex() == 62)
                firstLast = tick;
            else if (firstLast >= 0 && player.imageIndex() == 0)
                backToStart = tick;
        }
        QCOMPARE(firstLast, 62);
        QCOMPARE(backToStart - firstLast, 30);
        QCOMPARE(player.timer()->interval(), 70);
    }

    void frameNames_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "frame_00";
        QTest::newRow("7") << 7 << "frame_07";
        QTest::newRow("62") << 62 << "frame_62";
    }
    void frameNames()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(ImagePlayer::frameName(index), name);
    }

    // Two loops show exactly the 63 frames, each of them an image resource that renders.
    void framesShown()
    {
        ImagePlayer player;
        QSet<QString> shown {player.currentFrameName()};
        for (int i = 0; i < 2 * 92; ++i) {
            player.tick();
            shown.insert(player.currentFrameName());
        }
        QCOMPARE(shown.size(), 63);
        for (const QString &name : std::as_const(shown)) {
            QSvgRenderer frame(QStringLiteral(":/images/%1.svg").arg(name));
            QVERIFY2(frame.isValid(), qPrintable(name));
            QCOMPARE(frame.defaultSize(), QSize(320, 180));
        }
        QVERIFY(!QFile::exists(":/images/frame_63.svg"));
    }

    // The window: title bar only, at least the content size, centred, animating while open.
    void window()
    {
        showWelcomeWindow(slot, testPreferences());
        QWidget *window = slot.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        QVERIFY(!(flags
            & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                | Qt::WindowMaximizeButtonHint)));
        // 320 × 500, or wider where the animation and its padding need it.
        QCOMPARE(window->width(), 350);
        QCOMPARE(window->height(), 500);
        const QRect area = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        const int border = (frame.width() - window->width()) / 2 + 1;
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= border);
        QVERIFY(frame.center().y() < area.center().y());

        auto *player = window->findChild<ImagePlayer *>("imagePlayer");
        QCOMPARE(player->size(), QSize(320, 180));
        QVERIFY(player->timer()->isActive());
        window->close();
        QVERIFY(!player->timer()->isActive());
    }

    void onlyOneWindow()
    {
        showWelcomeWindow(slot, testPreferences());
        QPointer<QWidget> first = slot.window();
        showWelcomeWindow(slot, testPreferences());
        QWidget *second = slot.window();
        QVERIFY(second && second != first);
        QVERIFY(!first || !first->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QCOMPARE(welcomeWindows(), QList<QWidget *>({second}));
    }

    // "Let's go!" and a click on the animation do the same: close, open the panel, remember.
    void dismiss_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("Let's go!") << "letsGoButton";
        QTest::newRow("the animation") << "imagePlayer";
    }
    void dismiss()
    {
        QFETCH(QString, control);
        ShellTestEnv env;
        env.start(); // opens the welcome window: the flag is not set
        QWidget *window = env.shell.welcomeWindow();
        QVERIFY(window && window->isVisible());
        StatusBarMenuWindowController *panel = env.shell.windowController();
        QVERIFY(!panel->isShown());

        auto *target = window->findChild<QWidget *>(control);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
        QVERIFY(!window->isVisible());
        QVERIFY(panel->isShown());
        QCOMPARE(
            testPreferences().storedBoolean("hasSeenWelcomeScreen"), std::optional<bool>(true));
        // The welcome window going away does not take the panel with it.
        env.settle();
        QVERIFY(panel->isShown());

        // Once more on the closed window: nothing to close, the panel shown, the flag stored.
        panel->close();
        testPreferences().remove("hasSeenWelcomeScreen");
        window->findChild<WelcomeView *>("welcomeView")->doneHere();
        QVERIFY(panel->isShown());
        QCOMPARE(
            testPreferences().storedBoolean("hasSeenWelcomeScreen"), std::optional<bool>(true));
        env.settle();
    }

    // Seen once, it does not come back at the next start.
    void notShownOnceSeen()
    {
        testPreferences().setBoolean("hasSeenWelcomeScreen", true);
        ShellTestEnv env;
        env.start();
        QVERIFY(!env.shell.welcomeWindow());
        env.settle();
    }

    // Without an application shell (nothing to open) dismissing still closes and remembers.
    void dismissWithoutShell()
    {
        showWelcomeWindow(slot, testPreferences());
        QWidget *window = slot.window();
        window->findChild<WelcomeView *>("welcomeView")->doneHere();
        QVERIFY(!window->isVisible());
        QCOMPARE(
            testPreferences().storedBoolean("hasSeenWelcomeScreen"), std::optional<bool>(true));
    }
};

QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
