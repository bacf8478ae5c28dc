#include "platform/gui/ColorSchemeWatcher.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kSignal = QStringLiteral("SettingChanged");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// ReadOne came with version 2 of the interface; older portals have only Read, whose answer
// the portal wraps in one more variant.
const QString kReadOne = QStringLiteral("ReadOne");
const QString kRead = QStringLiteral("Read");

} // namespace

ColorSchemeWatcher::ColorSchemeWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        m_settled = true;
        return;
    }
    // The bus finds the slot's argument types by name, and QDBusVariant has a name only once
    // something in the process has used the type; unregistered, the subscription would fail.
    qRegisterMetaType<QDBusVariant>();
    // No sender name in the match: naming the portal's service would make Qt look up its
    // owner with a blocking call. A look-alike signal could at worst switch the appearance.
    m_subscribed = m_bus.connect(QString(), kPath, kInterface, kSignal, this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(kReadOne);
}

ColorSchemeWatcher::~ColorSchemeWatcher()
{
    if (m_subscribed)
        m_bus.disconnect(QString(), kPath, kInterface, kSignal, this,
            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<ColorScheme> ColorSchemeWatcher::fromPortalValue(const QVariant &value)
{
    QVariant v = value;
    // Unwrap variants in variants (Read's answer, and values as the bus delivers them).
    for (int depth = 0; depth < 4; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        else if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument argument = v.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            v = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    if (v.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    switch (v.toUInt()) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return std::nullopt;
    }
}

void ColorSchemeWatcher::read(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNamespace << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, method](QDBusPendingCallWatcher *w) { onReadFinished(w, method); });
}

void ColorSchemeWatcher::onReadFinished(QDBusPendingCallWatcher *call, const QString &method)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        // An older portal knows only Read; anything else means there is no answer to have.
        if (method == kReadOne && reply.error().type() == QDBusError::UnknownMethod) {
            read(kRead);
            return;
        }
        settle();
        return;
    }
    if (!m_heardSignal)
        setPreference(fromPortalValue(reply.argumentAt(0)));
    settle();
}

void ColorSchemeWatcher::onSettingChanged(
    const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != kNamespace || key != kKey)
        return;
    m_heardSignal = true;
    setPreference(fromPortalValue(value.variant()));
}

void ColorSchemeWatcher::setPreference(std::optional<ColorScheme> preference)
{
    if (preference == m_preference)
        return;
    m_preference = preference;
    emit preferenceChanged();
}

void ColorSchemeWatcher::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    emit settled();
}
