/*
 * Runs a handler when a named global hotkey is released, by one of two means chosen at
 * construction. On Wayland it uses the desktop portal's GlobalShortcuts interface; on xcb it grabs
 * keys on every root window and filters native key events. The portal path queues
 * startPortalSession after onKeyUp, creates a session, lists or binds the shortcuts, and then maps
 * Activated signals to keyReleased. The X11 path grabs the combinations stored in Preferences
 * under each lock-modifier variant, and tracks pressed keycodes so that the handler runs on
 * release.
 */
#include "platform/gui/GlobalShortcuts.h"

#include "platform/Preferences.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QList>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr quint16 kShift = XCB_MOD_MASK_SHIFT;
constexpr quint16 kLock = XCB_MOD_MASK_LOCK;
constexpr quint16 kControl = XCB_MOD_MASK_CONTROL;
constexpr quint16 kAlt = XCB_MOD_MASK_1;
constexpr quint16 kSuper = XCB_MOD_MASK_4;
// Only these four modifiers decide whether a press matches a grab; nativeEventFilter masks the
// lock bits off.
constexpr quint16 kRelevant = kShift | kControl | kAlt | kSuper;
constexpr quint32 kNumLockSym = 0xff7f;
// The X error code that grab() takes to mean another client already holds the combination.
constexpr quint8 kBadAccess = 10;

// Maps a Qt key to an X keysym, or to nothing when the key has no entry here. Letters become
// lowercase keysyms: Key_B (0x42) gives 0x42 - 0x41 + 'a' = 'b'. Printable ASCII keys keep their
// own code, Latin-1 keys are lowered, and F1 to F35 run consecutively from 0xffbe.
std::optional<quint32> keysymFor(int key, bool keypad)
{
    // This is checked first so that Key_5 with the keypad modifier is not taken by the printable
    // ASCII range below.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0xffb0 + quint32(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return quint32(key);
    // Upper-case Latin-1 letters are lowered, as A to Z are above; other characters keep their
    // code.
    if (key >= 0xa0 && key <= 0xff)
        return quint32(QChar(key).toLower().unicode());
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Pause:
        return 0xff13;
    case Qt::Key_Print:
        return 0xff61;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_Menu:
        return 0xff67;
    case Qt::Key_VolumeDown:
        return 0x1008ff11;
    case Qt::Key_VolumeMute:
        return 0x1008ff12;
    case Qt::Key_VolumeUp:
        return 0x1008ff13;
    case Qt::Key_MediaPlay:
        return 0x1008ff14;
    case Qt::Key_MediaStop:
        return 0x1008ff15;
    case Qt::Key_MediaPrevious:
        return 0x1008ff16;
    case Qt::Key_MediaNext:
        return 0x1008ff17;
    default:
        return std::nullopt;
    }
}

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The desktop keeps the user's combinations under the session's token: it must not change
// between runs.
const QString kSessionToken = QStringLiteral("lanterly");

// One shortcut as the portal passes it: (sa{sv}), an id and its properties.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcut &shortcut)
{
    arg.beginStructure();
    arg << shortcut.id << shortcut.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcut &shortcut)
{
    arg.beginStructure();
    arg >> shortcut.id >> shortcut.properties;
    arg.endStructure();
    return arg;
}

// Registers the struct and its list with QtDBus once per process; the function-local static makes
// repeated calls from either constructor cheap and thread-safe.
void registerPortalTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Replies arrive either as a raw QDBusArgument still to be demarshalled or as an already converted
// list; both become a list, which is empty when neither form fits.
QList<PortalShortcut> portalShortcuts(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<PortalShortcut>>(value.value<QDBusArgument>());
    return value.value<QList<PortalShortcut>>();
}

QString objectPathText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// One passive key grab: a keycode under one exact modifier set, which is what xcb_ungrab_key needs
// to undo it.
struct GrabbedKey
{
    xcb_keycode_t keycode;
    quint16 modifiers;
};

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

// One portal request: the answer comes as a Response signal on a path of its own, which we
// listen to before the call goes out (the path is known from the token we choose).
class PortalRequest final : public QObject
{
    Q_OBJECT
public:
    PortalRequest(
        QDBusConnection bus, std::function<void(uint, const QVariantMap &)> done, QObject *parent)
        : QObject(parent)
        , m_bus(std::move(bus))
        , m_done(std::move(done))
    {
    }
    // Destruction drops any Response match that is still registered.
    ~PortalRequest() override { listen(QString()); }
    Q_DISABLE_COPY_MOVE(PortalRequest)

    void listen(const QString &path)
    {
        // Moving to a new path removes the old match first, so at most one Response subscription
        // exists; an empty path only unsubscribes.
        if (path == m_path)
            return;
        if (!m_path.isEmpty())
            m_bus.disconnect(QString(), m_path, kRequestInterface, QStringLiteral("Response"), this,
                SLOT(response(uint, QVariantMap)));
        m_path = path;
        if (!m_path.isEmpty())
            m_bus.connect(QString(), m_path, kRequestInterface, QStringLiteral("Response"), this,
                SLOT(response(uint, QVariantMap)));
    }

    // The request could not be made: as if the portal had ended it.
    void fail() { finish(2, {}); }

public slots:
    void response(uint code, const QVariantMap &results) { finish(code, results); }

private:
    void finish(uint code, const QVariantMap &results)
    {
        // A request completes at most once: the callback is taken out before it runs, so a
        // Response after fail(), or a second Response, does nothing.
        if (!m_done)
            return;
        auto done = std::exchange(m_done, nullptr);
        listen(QString());
        // This uses deleteLater rather than delete, because finish runs inside a slot or a watcher
        // callback of this very object.
        deleteLater();
        done(code, results);
    }

    QDBusConnection m_bus;
    std::function<void(uint, const QVariantMap &)> m_done;
    QString m_path;
};

struct GlobalShortcuts::Portal
{
    QDBusConnection bus;
    QString session; // the session's object path once created
    QHash<QString, QString> triggers; // name -> the desktop's description of its combination
    bool started = false;
    // Counter that gives each request of this object its own handle token, and therefore its own
    // response path.
    quint64 requests = 0;
};

struct GlobalShortcuts::X11
{
    xcb_connection_t *connection = nullptr;
    QList<xcb_window_t> roots;
    xcb_key_symbols_t *symbols = nullptr;
    // The modifier bit NumLock is mapped to; 0 when it is not mapped.
    quint16 numLock = 0;
    QHash<QString, QList<GrabbedKey>> grabs;
    QHash<xcb_keycode_t, QString> pressed; // key held down -> name whose shortcut it started

    ~X11()
    {
        if (symbols)
            xcb_key_symbols_free(symbols);
    }

    // Returns every keycode that produces keysym on the current keyboard, without duplicates. The
    // library returns a list ending in XCB_NO_SYMBOL, or null, and the caller frees it.
    QList<xcb_keycode_t> keycodes(quint32 keysym) const
    {
        QList<xcb_keycode_t> codes;
        xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, keysym);
        for (xcb_keycode_t *k = found; k && *k != XCB_NO_SYMBOL; ++k)
            if (!codes.contains(*k))
                codes.append(*k);
        free(found);
        return codes;
    }

    // Finds which of the eight modifier rows holds a NumLock keycode and stores that row's bit;
    // row 4, for example, gives 1 << 4 = 0x10. The bit stays 0 when the server does not answer or
    // no row holds one.
    void findNumLock()
    {
        numLock = 0;
        const QList<xcb_keycode_t> numLockCodes = keycodes(kNumLockSym);
        xcb_get_modifier_mapping_reply_t *reply = xcb_get_modifier_mapping_reply(
            connection, xcb_get_modifier_mapping(connection), nullptr);
        if (!reply)
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The reply is a table of 8 rows with keycodes_per_modifier entries each, read row by row.
        for (int mod = 0; mod < 8 && !numLock; ++mod)
            for (int i = 0; i < perModifier; ++i)
                if (numLockCodes.contains(codes[mod * perModifier + i]))
                    numLock = quint16(1u << mod);
        free(reply);
    }

    // The modifier sets under which a combination is grabbed, so NumLock and CapsLock don't
    // matter.
    QList<quint16> lockVariants(quint16 modifiers) const
    {
        // Example: with NumLock on 0x10, Control (0x4) is grabbed as 0x4, 0x6, 0x14 and 0x16.
        QList<quint16> variants {modifiers, quint16(modifiers | kLock)};
        if (numLock)
            variants << quint16(modifiers | numLock) << quint16(modifiers | numLock | kLock);
        return variants;
    }
};

// Test constructor: it always uses the portal on the given bus, whatever the display platform.
GlobalShortcuts::GlobalShortcuts(
    Preferences &prefs, const QDBusConnection &portalBus, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_portal(std::make_unique<Portal>(Portal {portalBus}))
    , m_mode(Mode::AskingPortal)
{
    registerPortalTypes();
}

// Chooses the means by platform. Wayland gets the portal on the session bus, and xcb gets key
// grabs. Any other platform, or a missing X connection, leaves both unset, so onKeyUp only reports
// that hotkeys are unavailable.
GlobalShortcuts::GlobalShortcuts(Preferences &prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
{
    auto *app = qGuiApp;
    if (app && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        registerPortalTypes();
        m_portal = std::make_unique<Portal>(Portal {QDBusConnection::sessionBus()});
        m_mode = Mode::AskingPortal;
        return;
    }
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *native = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!native || !native->connection())
        return;
    m_x11 = std::make_unique<X11>();
    m_x11->connection = native->connection();
    // Grabs are made on every screen's root window, so the combination works wherever the focus
    // is.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_x11->connection)); it.rem;
         xcb_screen_next(&it))
        m_x11->roots.append(it.data->root);
    m_x11->symbols = xcb_key_symbols_alloc(m_x11->connection);
    m_x11->findNumLock();
    m_mode = Mode::X11Grabs;
    // The filter is installed last, once the key tables are ready, so nativeEventFilter sees every
    // X event from then on.
    app->installNativeEventFilter(this);
}

// Removes the portal matches and, on X11, every grab. The flush sends the ungrab requests, which
// xcb only queues.
GlobalShortcuts::~GlobalShortcuts()
{
    if (m_portal && m_portal->bus.isConnected()) {
        m_portal->bus.disconnect(QString(), kPortalPath, kShortcutsInterface,
            QStringLiteral("Activated"), this, SLOT(portalActivated(QDBusMessage)));
        m_portal->bus.disconnect(QString(), kPortalPath, kShortcutsInterface,
            QStringLiteral("ShortcutsChanged"), this, SLOT(portalShortcutsChanged(QDBusMessage)));
    }
    if (!m_x11)
        return;
    if (auto *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    const QStringList names = m_x11->grabs.keys();
    for (const QString &name : names)
        ungrab(name);
    xcb_flush(m_x11->connection);
}

QString GlobalShortcuts::preferenceKey(const QString &name)
{
    return QStringLiteral("shortcut_") + name;
}

bool GlobalShortcuts::isAvailable() const
{
    return m_mode == Mode::X11Grabs || m_mode == Mode::DesktopPortal;
}

void GlobalShortcuts::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    // The advice is reported once per object; it shares its flag with the platform message in
    // onKeyUp.
    if (mode == Mode::NoPortal && !m_unavailableReported) {
        m_unavailableReported = true;
        report(tr("Global hotkeys: this desktop offers no global shortcuts to applications (no "
                  "desktop portal answers). Bind a key to \"lanterly --action NAME\" in the "
                  "desktop's keyboard settings instead."));
    }
    emit modeChanged(mode);
}

QString GlobalShortcuts::triggerDescription(const QString &name) const
{
    return m_portal ? m_portal->triggers.value(name) : QString();
}

void GlobalShortcuts::setDescriber(std::function<QString(const QString &)> describe)
{
    m_describe = std::move(describe);
}

// Builds the portal's shortcut list from every registered name, sorted so the order is stable.
// Each is described by m_describe, or by the bare name when no describer is set.
QVariant GlobalShortcuts::portalShortcutList() const
{
    QStringList names = m_handlers.keys();
    names.sort();
    QList<PortalShortcut> list;
    for (const QString &name : std::as_const(names))
        list.append(
            {name, {{QStringLiteral("description"), m_describe ? m_describe(name) : name}}});
    return QVariant::fromValue(list);
}

void GlobalShortcuts::portalRequest(const QString &method, QList<QVariant> arguments,
    std::function<void(uint, const QVariantMap &)> done)
{
    QDBusConnection &bus = m_portal->bus;
    // The token is the fixed prefix followed by the running count, so the third request's token
    // ends in 3.
    const QString token = QStringLiteral("lanterly%1").arg(++m_portal->requests);
    // The path the portal will answer on: the caller's unique name without its colon, dots as
    // underscores, then the token.
    QString sender = bus.baseService();
    // Example: the unique name ":1.42" becomes "1_42".
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    auto *request = new PortalRequest(bus, std::move(done), this);
    // The match is made before the call goes out, so a fast Response cannot arrive unheard.
    request->listen(
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    // The last argument is taken as the options map and handle_token is added to it; with no
    // arguments, a fresh map is appended.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    QDBusMessage call
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface, method);
    call.setArguments(arguments);
    // The watcher is a child of the request, so it goes away when the request is deleted after
    // finishing.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request,
        [request](QDBusPendingCallWatcher *answered) {
            answered->deleteLater();
            const QDBusMessage reply = answered->reply();
            // An error reply, or a reply without a handle, fails the request, which runs the
            // callback with code 2.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                request->fail();
                return;
            }
            // Portals older than the request-path rule answer on a path of their choosing.
            request->listen(objectPathText(reply.arguments().constFirst()));
        });
}

// Creates the portal session at most once. The Activated and ShortcutsChanged matches are added
// before the session is requested; their handlers ignore every session path but the one stored
// later.
void GlobalShortcuts::startPortalSession()
{
    if (!m_portal || m_portal->started)
        return;
    m_portal->started = true;
    QDBusConnection &bus = m_portal->bus;
    // Without a bus connection the mode becomes NoPortal at once, which reports the advice.
    if (!bus.isConnected()) {
        setMode(Mode::NoPortal);
        return;
    }
    bus.connect(QString(), kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(portalActivated(QDBusMessage)));
    bus.connect(QString(), kPortalPath, kShortcutsInterface, QStringLiteral("ShortcutsChanged"),
        this, SLOT(portalShortcutsChanged(QDBusMessage)));
    const QVariantMap options {{QStringLiteral("session_handle_token"), kSessionToken},
        {QStringLiteral("shortcuts"), portalShortcutList()}};
    portalRequest(QStringLiteral("CreateSession"), {options},
        [this](uint response, const QVariantMap &results) {
            portalSessionCreated(response, results);
        });
}

// A non-zero response or a missing session_handle makes the portal unusable, and the mode becomes
// NoPortal.
void GlobalShortcuts::portalSessionCreated(uint response, const QVariantMap &results)
{
    const QString session = objectPathText(results.value(QStringLiteral("session_handle")));
    if (response != 0 || session.isEmpty()) {
        setMode(Mode::NoPortal);
        return;
    }
    m_portal->session = session;
    // What the desktop already binds for this session (its own record, or the shortcuts the
    // session was created with); the user is asked to bind only when that is nothing.
    portalRequest(QStringLiteral("ListShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session)), QVariantMap()},
        [this, session](uint listed, const QVariantMap &list) {
            // Triggers from the listing are kept even when binding follows; takeTriggers ignores
            // an empty list.
            takeTriggers(list.value(QStringLiteral("shortcuts")));
            if (listed == 0
                && !portalShortcuts(list.value(QStringLiteral("shortcuts"))).isEmpty()) {
                setMode(Mode::DesktopPortal);
                return;
            }
            // The bind result is taken whatever its response code, and the mode becomes
            // DesktopPortal either way.
            portalRequest(QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session)), portalShortcutList(), QString(),
                    QVariantMap()},
                [this](uint, const QVariantMap &bound) {
                    takeTriggers(bound.value(QStringLiteral("shortcuts")));
                    setMode(Mode::DesktopPortal);
                });
        });
}

// Re-binds the full current list of names on the live session; only a successful answer updates
// the triggers.
void GlobalShortcuts::changeInDesktop()
{
    if (m_mode != Mode::DesktopPortal || m_portal->session.isEmpty())
        return;
    portalRequest(QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_portal->session)), portalShortcutList(), QString(),
            QVariantMap()},
        [this](uint response, const QVariantMap &bound) {
            if (response == 0)
                takeTriggers(bound.value(QStringLiteral("shortcuts")));
        });
}

// Records each shortcut's trigger_description under its id and announces the change. Ids absent
// from the list keep their earlier description, and an empty list changes nothing.
void GlobalShortcuts::takeTriggers(const QVariant &shortcuts)
{
    const QList<PortalShortcut> list = portalShortcuts(shortcuts);
    if (list.isEmpty())
        return;
    for (const PortalShortcut &shortcut : list)
        m_portal->triggers.insert(shortcut.id,
            shortcut.properties.value(QStringLiteral("trigger_description")).toString());
    emit triggersChanged();
}

// Activated carries the session path and the shortcut id. Signals for any other session are
// ignored, including those that come before a session exists; a match runs the handler through
// keyReleased.
void GlobalShortcuts::portalActivated(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || objectPathText(args.at(0)) != m_portal->session)
        return;
    keyReleased(args.at(1).toString());
}

void GlobalShortcuts::portalShortcutsChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || objectPathText(args.at(0)) != m_portal->session)
        return;
    takeTriggers(args.at(1));
}

void GlobalShortcuts::setMessageHandler(std::function<void(const QString &)> handler)
{
    m_messageHandler = std::move(handler);
}

void GlobalShortcuts::report(const QString &message)
{
    if (m_messageHandler)
        m_messageHandler(message);
    else
        consoleLine(message);
}

// Registers or replaces the handler for name. With a portal, registering only schedules the
// session. On X11 the stored combination is grabbed unless grabs are suspended. With neither, the
// first call reports that the platform offers none.
void GlobalShortcuts::onKeyUp(const QString &name, std::function<void()> handler)
{
    m_handlers[name] = std::move(handler);
    if (m_portal) {
        // Every name registered in this turn of the event loop goes into the one session.
        if (!m_portal->started)
            QMetaObject::invokeMethod(
                this, &GlobalShortcuts::startPortalSession, Qt::QueuedConnection);
        return;
    }
    if (!m_x11) {
        if (!m_unavailableReported) {
            m_unavailableReported = true;
            report(tr("Global hotkeys are not available on the \"%1\" display platform.")
                       .arg(QGuiApplication::platformName()));
        }
        return;
    }
    if (!m_suspended)
        grab(name);
}

// Reads the stored combination in portable text form, such as "Ctrl+Alt+K"; an absent preference
// gives an empty sequence.
QKeySequence GlobalShortcuts::shortcut(const QString &name) const
{
    const std::optional<QString> stored = m_prefs.string(preferenceKey(name));
    if (!stored)
        return {};
    return QKeySequence::fromString(*stored, QKeySequence::PortableText);
}

// Returns the first other name whose stored combination begins with the same key combination as
// keys, or nothing. Only the first key of each sequence counts, and an empty sequence clashes with
// nothing.
std::optional<QString> GlobalShortcuts::holderOf(
    const QKeySequence &keys, const QStringList &names, const QString &asking) const
{
    if (keys.isEmpty())
        return std::nullopt;
    for (const QString &name : names) {
        if (name == asking)
            continue;
        const QKeySequence bound = shortcut(name);
        if (!bound.isEmpty() && bound[0] == keys[0])
            return name;
    }
    return std::nullopt;
}

// Only the first key combination of keys is stored, and an empty or unknown key clears the
// preference. The old grab goes first, so a changed combination never stays held.
void GlobalShortcuts::setShortcut(const QString &name, const QKeySequence &keys)
{
    if (m_x11)
        ungrab(name);
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) {
        m_prefs.remove(preferenceKey(name));
        return;
    }
    m_prefs.setString(
        preferenceKey(name), QKeySequence(keys[0]).toString(QKeySequence::PortableText));
    if (m_x11 && m_handlers.contains(name) && !m_suspended)
        grab(name);
}

// Suspends nest: each suspend needs a matching resume, and only the first suspend releases the
// grabs. Two suspends and one resume, for example, keep them released.
void GlobalShortcuts::suspendGrabs()
{
    if (m_suspended++ > 0 || !m_x11)
        return;
    const QStringList names = m_x11->grabs.keys();
    for (const QString &name : names)
        ungrab(name);
    xcb_flush(m_x11->connection);
}

void GlobalShortcuts::resumeGrabs()
{
    // Extra resumes are ignored. Only the last matching resume grabs again, and it grabs every
    // registered name, not only the names held before.
    if (m_suspended == 0 || --m_suspended > 0 || !m_x11)
        return;
    const QStringList names = m_handlers.keys();
    for (const QString &name : names)
        grab(name);
}

void GlobalShortcuts::keyReleased(const QString &name)
{
    const auto it = m_handlers.constFind(name);
    if (it != m_handlers.constEnd() && *it)
        (*it)();
}

// Converts a key combination to a keysym and X modifier bits. Shift, Control, Alt and Meta map to
// the masks above; the keypad flag only picks keypad keysyms; a key without a keysym gives
// nothing.
std::optional<X11KeyCombination> GlobalShortcuts::toX11(QKeyCombination key)
{
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    const std::optional<quint32> keysym = keysymFor(int(key.key()), mods & Qt::KeypadModifier);
    if (!keysym)
        return std::nullopt;
    X11KeyCombination out;
    out.keysym = *keysym;
    if (mods & Qt::ShiftModifier)
        out.modifiers |= kShift;
    if (mods & Qt::ControlModifier)
        out.modifiers |= kControl;
    if (mods & Qt::AltModifier)
        out.modifiers |= kAlt;
    if (mods & Qt::MetaModifier)
        out.modifiers |= kSuper;
    return out;
}

void GlobalShortcuts::grab(const QString &name)
{
    // Starts from no grabs for name, so repeated grabs do not pile up.
    ungrab(name);
    const QKeySequence keys = shortcut(name);
    if (keys.isEmpty())
        return;
    if (keys[0].key() == Qt::Key_unknown) {
        // Text that names no key (a hand-edited file) has no name of its own to show: it is
        // said as stored.
        report(tr("The hotkey \"%1\" for \"%2\" is not a key combination; it does nothing.")
                   .arg(m_prefs.string(preferenceKey(name)).value_or(QString()), name));
        return;
    }
    const std::optional<X11KeyCombination> combination = toX11(keys[0]);
    // Every keycode that produces the keysym is grabbed, since a layout may put it on several
    // keys.
    const QList<xcb_keycode_t> codes
        = combination ? m_x11->keycodes(combination->keysym) : QList<xcb_keycode_t> {};
    const QString text = keys.toString(QKeySequence::NativeText);
    if (codes.isEmpty()) {
        report(tr("The hotkey %1 for \"%2\" has no key on this keyboard.").arg(text, name));
        return;
    }

    struct Pending
    {
        GrabbedKey key;
        xcb_window_t root;
        xcb_void_cookie_t cookie;
    };
    // All requests are sent before any is checked, instead of waiting after each one. One keycode,
    // two screens and NumLock mapped give 1 × 2 × 4 = 8 grabs.
    QList<Pending> pending;
    for (xcb_keycode_t code : codes)
        for (xcb_window_t root : std::as_const(m_x11->roots))
            for (quint16 mods : m_x11->lockVariants(combination->modifiers))
                pending.append({{code, mods}, root,
                    xcb_grab_key_checked(m_x11->connection, 1, root, mods, code,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});

    bool heldElsewhere = false;
    QList<GrabbedKey> held;
    for (const Pending &p : std::as_const(pending)) {
        // Only grabs that succeeded are recorded. Errors are dropped, and only the one with the
        // code kBadAccess is reported afterwards.
        if (xcb_generic_error_t *error = xcb_request_check(m_x11->connection, p.cookie)) {
            if (error->error_code == kBadAccess)
                heldElsewhere = true;
            free(error);
            continue;
        }
        held.append(p.key);
    }
    // The name is recorded even when every grab failed, with an empty list.
    m_x11->grabs.insert(name, held);
    if (heldElsewhere)
        report(tr("The hotkey %1 for \"%2\" is already taken by another program; it does nothing "
                  "until that program lets it go.")
                   .arg(text, name));
}

// Releases each recorded grab on every root, since GrabbedKey holds no root. Pending presses for
// the name are forgotten, so a later release does not fire.
void GlobalShortcuts::ungrab(const QString &name)
{
    const QList<GrabbedKey> held = m_x11->grabs.take(name);
    for (const GrabbedKey &key : held)
        for (xcb_window_t root : std::as_const(m_x11->roots))
            xcb_ungrab_key(m_x11->connection, key.keycode, root, key.modifiers);
    for (auto it = m_x11->pressed.begin(); it != m_x11->pressed.end();)
        it = (it.value() == name) ? m_x11->pressed.erase(it) : std::next(it);
}

// Runs after a keyboard mapping change, when keycodes and the NumLock bit may have moved. The
// tables are rebuilt and every registered name is grabbed again, unless grabs are suspended.
void GlobalShortcuts::regrabAll()
{
    if (!m_x11)
        return;
    xcb_key_symbols_free(m_x11->symbols);
    m_x11->symbols = xcb_key_symbols_alloc(m_x11->connection);
    m_x11->findNumLock();
    if (m_suspended)
        return;
    const QStringList names = m_handlers.keys();
    for (const QString &name : names)
        grab(name);
}

bool GlobalShortcuts::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_x11 || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client; masking it treats those as ordinary events.
    const quint8 type = event->response_type & ~0x80;

    if (type == XCB_MAPPING_NOTIFY) {
        auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
        // Pointer mapping changes leave keycodes alone; only keyboard and modifier changes need a
        // regrab. The event is passed on either way.
        if (mapping->request != XCB_MAPPING_POINTER) {
            // After Qt has seen the new mapping too.
            QTimer::singleShot(0, this, &GlobalShortcuts::regrabAll);
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;

    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (type == XCB_KEY_PRESS) {
        // Lock bits are stripped from the state, so Control with NumLock on (0x14) matches the
        // grab stored as 0x4.
        const quint16 mods = key->state & kRelevant;
        for (auto it = m_x11->grabs.cbegin(); it != m_x11->grabs.cend(); ++it)
            for (const GrabbedKey &g : it.value())
                if (g.keycode == key->detail && (g.modifiers & kRelevant) == mods) {
                    // The press is swallowed and remembered by keycode; the handler waits for the
                    // release.
                    m_x11->pressed.insert(key->detail, it.key());
                    return true;
                }
        return false;
    }

    // The release counts whatever modifiers are still down: they may be let go first.
    const auto pressed = m_x11->pressed.constFind(key->detail);
    // A release with no recorded press is not ours, and it is passed on.
    if (pressed == m_x11->pressed.constEnd())
        return false;
    // A copy, not a reference: the entry is erased before the name is used.
    const QString name = pressed.value(); // NOLINT(performance-unnecessary-copy-initialization)
    m_x11->pressed.erase(pressed);
    keyReleased(name);
    return true;
}

#include "GlobalShortcuts.moc"
