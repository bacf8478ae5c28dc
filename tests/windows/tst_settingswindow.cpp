// The settings window framework: the pane list and tool bar, one window shown again and
// again, the window following the size of the pane on show, and SettingsContainer's rows.

#include "SettingsTestEnv.h"
#include "TestPreferences.h"

#include "windows/ConnectionView.h"
#include "windows/Panes.h"
#include "windows/PreferencesWindowController.h"
#include "windows/SettingsContainer.h"
#include "windows/SwitchToggle.h"
#include "windows/WindowSlot.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

using namespace SettingsTest;
using Pane = PreferencesWindowController::Pane;

namespace {
// Checks the settings window's frame apart from what the panes hold: titles, identifiers and tool
// bar actions, reuse of one window, the window's height following the pane on show, and
// SettingsContainer's label column, leading content column and shared baselines. Top-level widgets
// named preferencesWindow are counted to show that showing the window again makes no second one.
// Two helpers turn a label's first baseline and a one-line control's centred text baseline into y
// in one common root, so rows can be compared for equality.
QList<QWidget *> settingsWindows()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "preferencesWindow")
            out << w;
    return out;
}

// The y of a label's first baseline in the coordinates of root.
int labelBaseline(const QLabel *label, const QWidget *root)
{
    // contentsRect().top() includes the label's top margin, so a label pushed down by its margins
    // reports a lower baseline.
    return label->mapTo(root, QPoint(0, label->contentsRect().top())).y()
        + label->fontMetrics().ascent();
}

// A one-line control draws its text centred in its height.
int centredTextBaseline(const QWidget *w, const QWidget *root)
{
    const QFontMetrics fm = w->fontMetrics();
    // Example: a 30 px control whose font is 16 px high with ascent 12 gives (30 − 16) / 2 + 12 =
    // 19 below its top.
    return w->mapTo(root, QPoint(0, 0)).y() + (w->height() - fm.height()) / 2 + fm.ascent();
}
} // namespace

class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CoreTestEnv::enableTestMode(); }
    void init() { testPreferences().clear(); }

    void paneListAndToolBar()
    {
        PreferencesWindowController controller;
        QCOMPARE(PreferencesWindowController::paneTitles(),
            (QStringList {"Connection", "Advanced", "Lights", "Hotkeys", "Forever Free"}));
        // Identifiers follow Pane order, so Pane(i) and ids.at(i) name the same pane.
        const QStringList ids {"general", "advanced", "lights", "hotkeys", "supportus"};
        QToolBar *bar = controller.toolBar();
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(PreferencesWindowController::paneIdentifier(Pane(i)), ids.at(i));
            auto *action = controller.window()->findChild<QAction *>("pane_" + ids.at(i));
            QVERIFY(action);
            QCOMPARE(action->text(), PreferencesWindowController::paneTitles().at(i));
            QVERIFY(!action->icon().pixmap(24).isNull());
            QVERIFY(bar->widgetForAction(action));

            // Triggering each action in turn must show its pane, check the action and make its
            // text the window title.
            action->trigger();
            QCOMPARE(controller.currentPane(), Pane(i));
            QVERIFY(action->isChecked());
            QCOMPARE(controller.window()->windowTitle(), action->text());
        }
    }

    void oneWindowShownAtItsDefaultPane()
    {
        PreferencesWindowController controller;
        const int before = settingsWindows().size();
        controller.showWindow();
        QWidget *window = controller.window();
        QVERIFY(window->isVisible());
        controller.showPane(Pane::Hotkeys);
        // Showing the open window again keeps the same window but returns it to Connection, not to
        // the last pane shown.
        controller.showWindow();
        QCOMPARE(controller.window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(controller.currentPane(), Pane::Connection);
        // No new top-level widget named preferencesWindow was made.
        QCOMPARE(settingsWindows().size(), before);
    }

    void windowTakesTheSizeOfThePaneOnShow()
    {
        SettingsTestEnv env;
        WindowSlot debugWindow;
        PreferencesWindowController controller;
        controller.setPaneWidget(Pane::Connection,
            makeConnectionPane(&env.settings(), &env.app.link(), debugWindow, QString()));
        auto *small = new SettingsContainer(330);
        small->addSection("Label", new QLabel("Content"));
        controller.setPaneWidget(Pane::Hotkeys, small);
        controller.showWindow();
        QWidget *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget *connection = controller.paneWidget(Pane::Connection);
        // The pane is its content width plus 60, that is 30 on each side, as emptyLabelsTakeNoRoom
        // shows with x 30 and a width of 450.
        QCOMPARE(connection->width(), 450 + 60);
        const int disconnected = window->height();

        // The connected face is shorter, and so is the window.
        env.settings().setBridgeConnected(true);
        QTRY_VERIFY(window->height() < disconnected);
        // The pane's height is the height its width asks for, so the window follows
        // heightForWidth.
        QCOMPARE(connection->height(), connection->heightForWidth(connection->width()));

        controller.showPane(Pane::Hotkeys);
        // The small Hotkeys container leaves the window shorter than the Connection pane alone.
        QTRY_VERIFY(window->height() < connection->height());
        QCOMPARE(small->width(), 330 + 60);
        QVERIFY(!connection->isVisible());
        controller.showPane(Pane::Connection);
        // Back at Connection, the window's height is the tool bar, one more pixel and the pane.
        QTRY_COMPARE(window->height() - controller.toolBar()->height() - 1, connection->height());
    }

    void sectionsShareALabelColumnAndBaselines()
    {
        SettingsContainer container(450);
        auto *toggle = new SwitchToggle;
        auto *button = new QPushButton("Button");
        auto *padded = new QPushButton("Padded");
        auto *text = new QLabel("Some text");
        auto *field = new QLineEdit("field");
        QFont big = field->font();
        big.setPixelSize(24);
        field->setFont(big);
        // Section indices follow addSection order: 0 Switch, 1 the long label, 2 Two, 3 Text, 4
        // Field; the divider adds no section label.
        container.addSection("Switch", toggle);
        container.addSection("A much longer label", button);
        container.addSection("Two",
            {SettingsContainer::padded(padded, QMargins(10, 0, 0, 5)), new QPushButton("Second")});
        container.addSection("Text", text);
        container.addDivider();
        container.addSection("Field", field);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        settle();

        QCOMPARE(container.width(), 450 + 60);
        // The labels end in one column: each one's right edge equals the first one's.
        const int right = container.sectionLabel(0)->geometry().right();
        for (int i = 0; i < container.sectionCount(); ++i)
            QCOMPARE(container.sectionLabel(i)->geometry().right(), right);
        // Contents start in one column, leading-aligned.
        QCOMPARE(button->mapTo(&container, QPoint()).x(), toggle->mapTo(&container, QPoint()).x());
        // The padded button starts 10 px right of the column, the left margin from QMargins(10, 0,
        // 0, 5).
        QCOMPARE(
            padded->mapTo(&container, QPoint()).x(), button->mapTo(&container, QPoint()).x() + 10);

        QCOMPARE(labelBaseline(container.sectionLabel(1), &container),
            centredTextBaseline(button, &container));
        QCOMPARE(labelBaseline(container.sectionLabel(2), &container),
            centredTextBaseline(padded, &container));
        QCOMPARE(
            labelBaseline(container.sectionLabel(3), &container), labelBaseline(text, &container));
        // The big field's baseline is lower than a label's would be: the label moves down.
        QCOMPARE(labelBaseline(container.sectionLabel(4), &container),
            centredTextBaseline(field, &container));
        // The label is pushed down through a top contents margin.
        QVERIFY(container.sectionLabel(4)->contentsMargins().top() > 0);
        // The switch has no text: its label sits centred on it.
        QCOMPARE(labelBaseline(container.sectionLabel(0), &container),
            centredTextBaseline(toggle, &container));
    }

    void emptyLabelsTakeNoRoom()
    {
        SettingsContainer container(450);
        auto *wide = new QWidget;
        wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        wide->setMinimumHeight(20);
        container.addSection(QString(), wide);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        // With no label text the content starts at the 30 px side margin and takes the full 450
        // px.
        QCOMPARE(wide->mapTo(&container, QPoint()).x(), 30);
        QCOMPARE(wide->width(), 450);
        QVERIFY(!container.sectionLabel(0)->isVisible());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
