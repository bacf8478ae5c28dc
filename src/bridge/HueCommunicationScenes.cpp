/*
 * Turns a scenes reply into a list of scenes in the reply's record order, without sorting. A
 * record is skipped when its version is below 2 or it is marked recycled. The others get their
 * name, light ids, type and group, with the bridge's address and key attached. Light ids, type and
 * group go through one Interner shared by all records.
 */
#include "bridge/HueCommunicationScenes.h"

#include "bridge/FetchFrame.h"
#include "bridge/LenientJson.h"

using namespace LenientJson;

template class ListFetcher<HueCommunicationScenes, HueScenesProtocol, ScenesResult>;

std::optional<QList<HueScene>> HueCommunicationScenes::decode(
    const QByteArray &json, const QString &bridgeIP, const QString &apiKey)
{
    QList<HueScene> scenes;
    Interner intern;
    const auto internedText = [&intern](Element e) { return intern.text(e); };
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
            // An absent or unreadable recycle flag reads false, so only true drops the scene.
            if (field(m[2], boolean, false))
                return;
            HueScene &scene = scenes.emplaceBack();
            scene.scene_id = fromView(id);
            scene.name = field(m[0], text, QString());
            scene.lights = field(m[1], internedTexts, QStringList());
            scene.type = field(m[4], internedText, QString());
            scene.group = field(m[5], internedText, QString());
            scene.hue_ip = bridgeIP;
            scene.hue_key = apiKey;
        });
    if (!ok)
        return std::nullopt;
    return scenes;
}
