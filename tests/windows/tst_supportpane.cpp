// The "Forever Free" pane: its texts and the review button, which opens the write-review page
// and stops the panel's review requests.

#include "CoreTestEnv.h"
#include "TestPreferences.h"

#include "LanterlyConfig.h"
#include "core/ReleaseVersion.h"
#include "windows/Panes.h"
#include "windows/SupportUs.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <memory>

// Takes the URLs the program opens instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestSupportPane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        CoreTestEnv::prefs(); // its one-time clearing done before any test stores something
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(scheme, &m_urls, "open");
    }
    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    void init()
    {
        testPreferences().clear();
        m_urls.opened.clear();
    }

    void content()
    {
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeSupportPane(&env.settings()));
        auto *support = pane->findChild<SupportUs *>("supportUs");
        QVERIFY(support);
        QCOMPARE(support->height(), 300);
        QCOMPARE(pane->findChild<QLabel *>("supportTitle")->text(), QString("Keep the Lights On"));
        QVERIFY(pane->findChild<QLabel *>("supportText")->text().startsWith("My core goal"));
        // The review button and nothing else to press: there are no tips to buy here.
        const QList<QAbstractButton *> buttons = pane->findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QString("Leave a Review"));
    }

    // Each click opens the review page again and writes the same two values again.
    void leaveReviewTwice()
    {
        CoreTestEnv env;
        std::unique_ptr<QWidget> pane(makeSupportPane(&env.settings()));
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        auto *button = pane->findChild<QAbstractButton *>("leaveReviewButton");
        const QUrl review(QStringLiteral(LANTERLY_REVIEW_URL));
        QVERIFY(review.isValid() && review.query().contains("action=write-review"));
        Preferences &prefs = testPreferences();

        QTest::mouseClick(button, Qt::LeftButton);
        // On a later turn of the event loop, as every hand-back to the GUI thread.
        QVERIFY(m_urls.opened.isEmpty());
        QVERIFY(!prefs.contains("noMoreReviewRequests"));
        QTRY_COMPARE(m_urls.opened, QList<QUrl>({review}));
        QCOMPARE(prefs.storedBoolean("noMoreReviewRequests"), std::optional<bool>(true));
        QCOMPARE(prefs.string("reviewedVersion"), releaseVersionNumber());
        QVERIFY(releaseVersionNumber().has_value());

        prefs.remove("reviewedVersion");
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_urls.opened, QList<QUrl>({review, review}));
        QCOMPARE(prefs.storedBoolean("noMoreReviewRequests"), std::optional<bool>(true));
        QCOMPARE(prefs.string("reviewedVersion"), releaseVersionNumber());
    }

private:
    UrlCatcher m_urls;
};

QTEST_MAIN(TestSupportPane)
#include "tst_supportpane.moc"
