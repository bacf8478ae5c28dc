#include "bridge/HueCommunicationScenes.h"

#include "bridge/FetchFrame.h"
#include "bridge/LenientJson.h"

using namespace LenientJson;

HueCommunicationScenes::HueCommunicationScenes(HueBridge &client, QString bridgeIp, QString apiKey)
    : client(client)
    , bridgeIP(std::move(bridgeIp))
    , apiKey(std::move(apiKey))
{
}

void HueCommunicationScenes::fetch(std::function<void(const ScenesResult &)> withData)
{
    // Nothing seen before: every reply is decoded.
    fetchIfChanged(QByteArray(),
        [withData = std::move(withData)](
            const std::optional<ScenesResult> &result, const QByteArray &) { withData(*result); });
}

void HueCommunicationScenes::fetchIfChanged(const QByteArray &lastReply,
    std::function<void(const std::optional<ScenesResult> &, const QByteArray &)> withData)
{
    fetchList<HueScene, ScenesResult>(client, QStringLiteral("HueCommunicationScenes"), bridgeIP,
        apiKey, QStringLiteral("scenes"), &HueCommunicationScenes::decode, BridgeError::invalidData,
        lastReply, std::move(withData));
}

std::optional<QList<HueScene>> HueCommunicationScenes::decode(
    const QByteArray &json, const QString &bridgeIP, const QString &apiKey)
{
    QList<HueScene> scenes;
    Interner intern;
    const qsizetype ip = intern.share(bridgeIP);
    const qsizetype key = intern.share(apiKey);
    const auto internedText = [&intern](Element e) { return intern.text(e); };
    const auto copiedText = [&intern](Element e) { return intern.copiedText(e); };
    const auto internedTexts = [&intern](Element e) { return intern.texts(e); };
    const bool ok = forEachRecord(
        json, [&](qsizetype n) { scenes.reserve(n); },
        [&](std::string_view id, Object record) {
            static constexpr Names<6> names(
                {"name", "lights", "recycle", "version", "type", "group"});
            const auto m = names.pick(record);
            // Version-1 scenes (and those without a usable version) are the bridge's legacy kind.
            if (field(m[3], integer, qint64(0)) < 2)
                return;
            if (field(m[2], boolean, false))
                return;
            HueScene &scene = scenes.emplaceBack();
            scene.scene_id = intern.copy(id);
            scene.name = field(m[0], copiedText, QString());
            scene.lights = field(m[1], internedTexts, QStringList());
            scene.type = field(m[4], internedText, QString());
            scene.group = field(m[5], internedText, QString());
            scene.hue_ip = intern.copyOf(ip);
            scene.hue_key = intern.copyOf(key);
        });
    if (!ok)
        return std::nullopt;
    return scenes;
}
