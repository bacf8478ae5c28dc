#pragma once

#include "platform/ShortcutRegistry.h"

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Preferences;
class QDBusMessage;

// A key combination as the X server names it: a key symbol and the core modifier masks
// (Shift 1, Control 4, Alt = Mod1 8, Super = Mod4 64).
struct X11KeyCombination
{
    quint32 keysym = 0;
    quint16 modifiers = 0;
};

// The global shortcut registry. Each named shortcut's key combination is kept in the
// preferences under "shortcut_<name>" as a portable key sequence text ("Ctrl+Alt+L"); nothing is
// bound until the user records a combination. On an X11 display the bound combinations are
// grabbed on the root window (also with NumLock and CapsLock on), and the handler registered for
// a name runs when its key is released. A combination that another program already holds is
// reported through the message handler and otherwise ignored.
//
// Under Wayland no program may grab keys: there the desktop portal's GlobalShortcuts interface
// (version 1) binds them, and the desktop owns each combination. The session is asked for once,
// after the first handlers are registered, under a token that stays the same from run to run
// (desktops keep the user's combinations under it); every registered name goes along in
// CreateSession's options, which is all some desktops bind, and BindShortcuts follows only when
// the session comes back with none bound. A handler runs on the portal's Activated signal. Every
// portal call is asynchronous. Where no portal answers, the session offers no global shortcuts;
// that is reported once, and the program's command line (`--action NAME`) is the way left.
class GlobalShortcuts final : public QObject,
                              public ShortcutRegistry,
                              private QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // How the shortcuts reach the desktop here.
    enum class Mode {
        X11Grabs, // key grabs on the X server; the recorders set the combinations
        AskingPortal, // the desktop portal was asked and has not answered yet
        DesktopPortal, // the desktop portal binds them; the desktop owns the combinations
        NoPortal, // a Wayland session whose desktop offers no global shortcuts
        Unavailable, // another display platform (offscreen, a remote display)
    };
    Q_ENUM(Mode)

    // Chooses by the display platform: key grabs on X11, the desktop portal on the session bus
    // under Wayland.
    explicit GlobalShortcuts(Preferences &prefs, QObject *parent = nullptr);
    // The desktop portal on the bus given, whatever the display platform.
    GlobalShortcuts(
        Preferences &prefs, const QDBusConnection &portalBus, QObject *parent = nullptr);
    ~GlobalShortcuts() override;
    Q_DISABLE_COPY_MOVE(GlobalShortcuts)

    void onKeyUp(const QString &name, std::function<void()> handler) override;

    // The combination bound to name (empty when none).
    QKeySequence shortcut(const QString &name) const;
    // Binds name to the first combination of keys (empty unbinds) and stores it.
    void setShortcut(const QString &name, const QKeySequence &keys);
    static QString preferenceKey(const QString &name);
    // The first of names, other than asking, whose combination starts with the same key
    // combination as keys; no value when keys is empty or none of them holds it.
    std::optional<QString> holderOf(
        const QKeySequence &keys, const QStringList &names, const QString &asking) const;

    // Whether key grabs work in this session.
    bool isAvailable() const;
    Mode mode() const { return m_mode; }
    // The combination the desktop has bound to name, as the desktop spells it; empty when it
    // has none (or the desktop does not own the combinations).
    QString triggerDescription(const QString &name) const;
    // What the desktop shows the user for each name (its title); the name itself when unset.
    void setDescriber(std::function<QString(const QString &)> describe);
    // Asks the desktop to let the user change the combinations (the portal's BindShortcuts);
    // does nothing unless the portal binds them.
    void changeInDesktop();
    // Where problems are reported (a bound combination held elsewhere, no X11); the console
    // when unset.
    void setMessageHandler(std::function<void(const QString &)> handler);

    // Runs the key-up handler of name; the X11 event filter ends here.
    void keyReleased(const QString &name);

    // Lets go of every key grab until the matching resumeGrabs(), so that a shortcut recorder
    // in one of our own windows receives the combination the user presses, bound or not.
    // Calls nest; bindings changed meanwhile are grabbed on the last resumeGrabs().
    void suspendGrabs();
    void resumeGrabs();
    bool grabsSuspended() const { return m_suspended > 0; }

    // The X11 names of a key combination; none for a key that has no X11 counterpart here.
    static std::optional<X11KeyCombination> toX11(QKeyCombination key);

signals:
    void modeChanged(GlobalShortcuts::Mode mode);
    // The desktop's descriptions of the combinations changed.
    void triggersChanged();

private slots:
    void portalActivated(const QDBusMessage &message);
    void portalShortcutsChanged(const QDBusMessage &message);

private:
    struct X11;
    struct Portal;
    friend class PortalRequest;

    void setMode(Mode mode);
    void startPortalSession();
    void portalSessionCreated(uint response, const QVariantMap &results);
    void portalRequest(const QString &method, QList<QVariant> arguments,
        std::function<void(uint, const QVariantMap &)> done);
    QVariant portalShortcutList() const;
    void takeTriggers(const QVariant &shortcuts);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void grab(const QString &name);
    void ungrab(const QString &name);
    void regrabAll();
    void report(const QString &message);

    Preferences &m_prefs;
    std::unique_ptr<X11> m_x11;
    std::unique_ptr<Portal> m_portal;
    Mode m_mode = Mode::Unavailable;
    std::function<QString(const QString &)> m_describe;
    QHash<QString, std::function<void()>> m_handlers;
    std::function<void(const QString &)> m_messageHandler;
    bool m_unavailableReported = false;
    int m_suspended = 0;
};
