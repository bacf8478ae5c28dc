/*
 * Starts the fixture bridge and talks to it over real TLS through Qt's network access manager,
 * trusting only the bridge's generated root. The first test scripts one PUT reply, sends it twice
 * from one manager, and checks the requests the bridge recorded: method, path, body, header and
 * the connection they came on. The second checks that a path with no scripted reply is answered
 * with status 404. In both, the host-name mismatch is the only TLS error let through.
 */
#include "FixtureBridge.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>

// The fixture bridge serves HTTPS with its generated root, like a bridge with its maker's root.
class TestFixtureBridge : public QObject
{
    Q_OBJECT
private slots:
    void servesScriptedRepliesOverTls()
    {
        FixtureBridge bridge;
        // start() must succeed before address() is read; the address is loopback host and port.
        QVERIFY(bridge.start());
        QVERIFY(bridge.address().startsWith("127.0.0.1:"));
        bridge.setReply("PUT", "/api/k/lights/1/state", {200, R"([{"success":{}}])"});

        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({bridge.caCertificate()});
        // With VerifyPeer, any certificate error other than the one the handler below ignores
        // fails the request.
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);

        QNetworkAccessManager manager;
        QList<QNetworkReply *> replies;
        // Each request is waited for before the next is sent, so the second one can go out on the
        // first one's connection.
        for (int i = 0; i < 2; ++i) {
            QNetworkRequest request(QUrl("https://" + bridge.address() + "/api/k/lights/1/state"));
            request.setSslConfiguration(tls);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply *reply = manager.put(request, QByteArray(R"({"on":true})"));
            // The certificate names a bridge id, not 127.0.0.1: only that is let through.
            connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &e) {
                QList<QSslError> mismatch;
                for (const QSslError &err : e)
                    if (err.error() == QSslError::HostNameMismatch)
                        mismatch << err;
                // Only the filtered list is ignored, so any other error stays fatal, and the
                // NoError check below also shows that the chain verified against the generated
                // root.
                reply->ignoreSslErrors(mismatch);
            });
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(finished.wait(10000));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray(R"([{"success":{}}])"));
            replies << reply;
        }

        QCOMPARE(bridge.requests().size(), 2);
        const FixtureBridge::Request r = bridge.requests().constFirst();
        QCOMPARE(r.method, QByteArray("PUT"));
        QCOMPARE(r.path, QByteArray("/api/k/lights/1/state"));
        QCOMPARE(r.body, QByteArray(R"({"on":true})"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        // Keep-alive: the second request reuses the first connection.
        QCOMPARE(bridge.requests().at(1).connection, r.connection);
        QCOMPARE(bridge.connectionCount(), 1);
        qDeleteAll(replies);
    }

    void unscriptedPathGetsTheDefaultReply()
    {
        FixtureBridge bridge;
        QVERIFY(bridge.start());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({bridge.caCertificate()});
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl("https://" + bridge.address() + "/nothing"));
        request.setSslConfiguration(tls);
        QNetworkReply *reply = manager.get(request);
        connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &e) {
            // Any error besides a single mismatch fails the test inside the handler, so this test
            // also checks the chain against the root without setting VerifyPeer itself.
            QCOMPARE(e.size(), 1);
            QCOMPARE(e.first().error(), QSslError::HostNameMismatch);
            reply->ignoreSslErrors(e);
        });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        // Nothing was scripted for /nothing, so this is the bridge's default reply.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestFixtureBridge)
#include "tst_fixturebridge.moc"
