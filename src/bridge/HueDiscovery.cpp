#include "bridge/HueDiscovery.h"

#include "LanterlyConfig.h"
#include "bridge/WholeNumber.h"
#include "bridge/ZeroConf.h"
#include "platform/GuiThread.h"
#include "platform/SystemLog.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// A member that is present and not null must have the expected JSON type, otherwise the whole
// reply is undecodable.
bool isTextOrAbsent(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull() || v.isString();
}

bool isIntegerOrAbsent(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    // Whole numbers within 64 bits are kept as integers by the parser; other numbers count
    // when they are integral and within range.
    const QVariant number = v.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return true;
    return wholeInt64(number.toDouble()).has_value();
}

} // namespace

QString DiscoverySettings::defaultEndpointUrl()
{
    return QStringLiteral(LANTERLY_DISCOVERY_URL);
}

std::optional<QString> parseHueDiscoveryResponse(const QString &jsonData)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(jsonData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray entries = doc.array();
    std::optional<QString> first;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue entry = entries.at(i);
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject details = entry.toObject();
        const QJsonValue address = details.value(QLatin1String("internalipaddress"));
        if (!isTextOrAbsent(details.value(QLatin1String("id"))) || !isTextOrAbsent(address)
            || !isIntegerOrAbsent(details.value(QLatin1String("port"))))
            return std::nullopt;
        if (i == 0 && address.isString())
            first = address.toString();
    }
    // An empty list, or a first entry without an address, gives no value.
    if (!first)
        return std::nullopt;
    if (first->split(QLatin1Char('.'), Qt::KeepEmptyParts).size() != 4)
        return std::nullopt;
    return first;
}

QString fetchString(const QString &address, const DiscoverySettings &settings,
    const CancelToken &cancel, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (error)
        error->clear();
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid())
        return fail(QStringLiteral("no valid URL: \"%1\"").arg(address));
    if (cancel.isCancelled())
        return fail(QStringLiteral("cancelled"));
    if (onGuiThread())
        return fail(QStringLiteral("refused on the GUI thread, which never waits"));

    // Everything lives in the calling thread, so this works on a pool thread that runs no event
    // loop of its own. The loop below is that thread's only one and ends at the reply, the
    // deadline or the cancel, whichever comes first.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!settings.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(
            QSslConfiguration::systemCaCertificates() + settings.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }
    if (!settings.peerVerifyName.isEmpty())
        request.setPeerVerifyName(settings.peerVerifyName);

    QEventLoop loop;
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // One deadline for the whole request, set once: nothing the server does moves it.
    bound.start(settings.fetchTimeoutMs);
    // Raised on another thread: the quit is queued to this thread's loop. Dropped before the
    // loop goes away, which also discards a quit still queued.
    const CancelToken::Subscription onCancel = cancel.onCancel(
        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (!reply->isFinished() && !cancel.isCancelled())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!reply->isFinished()) {
        QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
        reply->abort();
        return fail(cancel.isCancelled()
                ? QStringLiteral("cancelled")
                : QStringLiteral("no reply within %1 ms").arg(settings.fetchTimeoutMs));
    }
    // The status and the error are not looked at: an error reply's body is returned as well.
    // Only a request that got no reply at all has a reason to tell.
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError
        && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        fail(reply->errorString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    return text;
}

QString detectBridge(
    const DiscoverySettings &settings, const CancelToken &cancel, const DiscoveryLog &log)
{
    // The in-app log shows its lines on the console itself; without one they go there
    // directly. Either way each line is printed once.
    const auto say = [&log](const QString &line) {
        if (log)
            log(line);
        else
            consoleLine(line);
    };
    const auto cancelled = [&] {
        say(QStringLiteral("[detectBridge] Cancelled."));
        return QString();
    };

    if (onGuiThread()) {
        say(QStringLiteral("[detectBridge] Refused on the GUI thread, which never waits."));
        return QString();
    }
    say(QStringLiteral("[detectBridge] Starting discovery process..."));
    QString fetchError;
    const QString reply = fetchString(settings.endpointUrl, settings, cancel, &fetchError);
    if (cancel.isCancelled())
        return cancelled();
    consoleLine(reply);
    if (!fetchError.isEmpty())
        say(QStringLiteral("[detectBridge] Cloud discovery failed: ") + fetchError);
    if (const std::optional<QString> ip = parseHueDiscoveryResponse(reply)) {
        say(QStringLiteral("[detectBridge] [SUCCESS] Found at: ") + *ip);
        return *ip;
    }
    say(QStringLiteral("[detectBridge] [FAILED] No bridge found."));
    say(QStringLiteral("[detectBridge] Trying ZeroConf..."));

    ZeroConf zeroConf(settings.resolveTimeoutMs);
    bool toldUnavailable = false;
    // Once the search has said it cannot run (no mDNS daemon), polling it is pointless.
    const auto searchUnavailable = [&] {
        const std::optional<QString> error = zeroConf.searchError();
        if (error && !toldUnavailable) {
            say(QStringLiteral("[zeroconf] mDNS search unavailable: ") + *error);
            toldUnavailable = true;
        }
        return error.has_value();
    };
    zeroConf.startDiscovery();
    searchUnavailable();
    say(QStringLiteral("[detectBridge] ZeroConf started..."));
    for (int poll = 0; poll < settings.pollCount; ++poll) {
        if (cancel.isCancelled() || searchUnavailable())
            break;
        say(QStringLiteral("[detectBridge] ZeroConf Status %1...").arg(zeroConf.status()));
        if (!zeroConf.foundIp().isEmpty())
            break;
        if (cancel.waitFor(std::chrono::milliseconds(settings.pollIntervalMs)))
            break;
    }
    zeroConf.stopDiscovery();
    if (cancel.isCancelled())
        return cancelled();

    QString ip = zeroConf.foundIp();
    if (ip.isEmpty()) {
        say(QStringLiteral("[detectBridge] [FAILED] ZeroConf giving up..."));
        return {};
    }
    say(QStringLiteral("[detectBridge] [SUCCESS] ZeroConf did it! Hue at: ") + ip);
    return ip;
}
