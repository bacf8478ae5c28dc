// The quit confirmation, as the welcome title bar and the connection pane open it: the
// application's name as the window title, the question as its only text, "Quit App" as the
// default button and Cancel, and a width that leaves a window manager room for the title.

#include "CoreTestEnv.h"
#include "panel/WelcomeTitlebarView.h"
#include "windows/ConnectionView.h"
#include "windows/WindowSlot.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

class TestQuitConfirmation : public QObject
{
    Q_OBJECT

    std::unique_ptr<CoreTestEnv> env;
    WindowSlot debugWindow; // outlives the view that opens it
    std::unique_ptr<QWidget> view;
    int terminated = 0;

    // Builds the view named by the row with "Quit App" counting instead of quitting.
    QWidget *makeView(const QString &opener)
    {
        terminated = 0;
        if (opener == "welcome title bar") {
            auto *welcome = new WelcomeTitlebarView;
            welcome->terminate = [this] { ++terminated; };
            view.reset(welcome);
        } else {
            auto *connection
                = new ConnectionView(&env->settings(), &env->app.link(), debugWindow, QString());
            connection->setTerminate([this] { ++terminated; });
            view.reset(connection);
        }
        view->resize(450, 300);
        view->show();
        return view.get();
    }
    QMessageBox *alert() { return view->findChild<QMessageBox *>("quitAlert"); }

private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        env = std::make_unique<CoreTestEnv>();
    }
    void cleanup() { view.reset(); }

    void openers_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("welcome title bar") << "welcome title bar";
        QTest::newRow("connection pane") << "connection pane";
    }

    void titleTextsAndButtons_data() { openers_data(); }
    void titleTextsAndButtons()
    {
        QFETCH(QString, opener);
        QWidget *v = makeView(opener);
        QTest::mouseClick(v->findChild<QPushButton *>("quitButton"), Qt::LeftButton);
        QMessageBox *box = alert();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), "Lanterly");
        QCOMPARE(box->text(), "Quit Lanterly");
        QVERIFY(box->informativeText().isEmpty());
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 2);
        auto *quit = box->findChild<QPushButton *>("quitAlertQuit");
        QVERIFY(quit);
        QCOMPARE(quit->text(), "Quit App");
        QCOMPARE(box->defaultButton(), quit);
        QCOMPARE(box->buttonRole(box->findChild<QPushButton *>("quitAlertCancel")),
            QMessageBox::RejectRole);
        QCOMPARE(box->windowModality(), Qt::WindowModal);

        // The title in a bold title-bar font, with a window manager's icon and three
        // buttons beside it, fits the alert's width.
        QFont bold = box->font();
        bold.setBold(true);
        QVERIFY2(box->width() >= QFontMetrics(bold).horizontalAdvance("Lanterly") + 4 * 32,
            qPrintable(QString::number(box->width())));
    }

    void cancelKeepsRunningQuitAppTerminates_data() { openers_data(); }
    void cancelKeepsRunningQuitAppTerminates()
    {
        QFETCH(QString, opener);
        QWidget *v = makeView(opener);
        auto *quitButton = v->findChild<QPushButton *>("quitButton");
        QTest::mouseClick(quitButton, Qt::LeftButton);
        QVERIFY(alert());
        QTest::mouseClick(alert()->findChild<QPushButton *>("quitAlertCancel"), Qt::LeftButton);
        QTRY_VERIFY(!alert());
        QCOMPARE(terminated, 0);

        // One alert at a time.
        QTest::mouseClick(quitButton, Qt::LeftButton);
        QTest::mouseClick(quitButton, Qt::LeftButton);
        QCOMPARE(v->findChildren<QMessageBox *>().size(), 1);
        QTest::mouseClick(alert()->findChild<QPushButton *>("quitAlertQuit"), Qt::LeftButton);
        QCOMPARE(terminated, 1);
        QTRY_VERIFY(!alert());
    }
};

QTEST_MAIN(TestQuitConfirmation)
#include "tst_quitconfirmation.moc"
