#include "HueDiscovery.h"

#include "ConsoleLine.h"
#include "LanterlyConfig.h"
#include "SystemLog.h"
#include "Zeroconf.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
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
#include <thread>

namespace {

struct DiscoverySettings
{
    bool overridden = false;
    DiscoveryTestOverrides values;
};

QMutex g_settingsMutex;
DiscoverySettings g_settings;

DiscoverySettings currentSettings()
{
    QMutexLocker locker(&g_settingsMutex);
    DiscoverySettings s = g_settings;
    if (!s.overridden)
        s.values.endpointUrl = QStringLiteral(LANTERLY_DISCOVERY_URL);
    return s;
}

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
    const double d = number.toDouble();
    return std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0
        && d < 9223372036854775808.0;
}

} // namespace

void setDiscoveryTestOverrides(const DiscoveryTestOverrides &overrides)
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings = {true, overrides};
}

void clearDiscoveryTestOverrides()
{
    QMutexLocker locker(&g_settingsMutex);
    g_settings = {};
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

QString fetchString(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid())
        return {};
    const DiscoverySettings settings = currentSettings();

    // Everything lives in the calling thread and its own event loop, so this works on a pool
    // thread that runs no event loop of its own.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!settings.values.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(
            QSslConfiguration::systemCaCertificates() + settings.values.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }
    if (!settings.values.peerVerifyName.isEmpty())
        request.setPeerVerifyName(settings.values.peerVerifyName);

    QEventLoop loop;
    QNetworkReply *reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A hanging endpoint must not hold up discovery: the whole request is bounded.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, reply, &QNetworkReply::abort);
    bound.start(settings.values.fetchTimeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // The status and the error are not looked at: an error reply's body is returned as well.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray(); // closed: aborted
    delete reply;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    return text;
}

QString detectBridge()
{
    const DiscoverySettings settings = currentSettings();
    if (!settings.overridden && qEnvironmentVariableIsSet("LANTERLY_TEST")) {
        // Tests reach neither the real endpoint nor the machine's network.
        qCWarning(lcMain, "[detectBridge] not run: a test must set discovery test overrides");
        return {};
    }

    qCInfo(lcMain, "[detectBridge] Starting discovery process...");
    const QString reply = fetchString(settings.values.endpointUrl);
    consoleLine(reply);
    if (const std::optional<QString> ip = parseHueDiscoveryResponse(reply)) {
        qCInfo(lcMain, "[detectBridge] [SUCCESS] Found at: %s", qUtf8Printable(*ip));
        return *ip;
    }
    qCInfo(lcMain, "[detectBridge] [FAILED] No bridge found.");
    qCInfo(lcMain, "[detectBridge] Trying ZeroConf...");

    ZeroConf zeroConf;
    zeroConf.startDiscovery();
    qCInfo(lcMain, "[detectBridge] ZeroConf started...");
    for (int poll = 0; poll < settings.values.pollCount; ++poll) {
        qCInfo(lcMain, "[detectBridge] ZeroConf Status %ld...", zeroConf.status());
        if (!zeroConf.foundIp().isEmpty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.values.pollIntervalMs));
    }
    zeroConf.stopDiscovery();

    const QString ip = zeroConf.foundIp();
    if (ip.isEmpty()) {
        qCInfo(lcMain, "[detectBridge] [FAILED] ZeroConf giving up...");
        return {};
    }
    qCInfo(lcMain, "[detectBridge] [SUCCESS] ZeroConf did it! Hue at: %s", qUtf8Printable(ip));
    return ip;
}
