#pragma once

#include "platform/ShortcutRegistry.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Preferences;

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
// reported through the message handler and otherwise ignored. Sessions without X11 (Wayland)
// get no global shortcuts; that is reported once, when the first handler is registered.
class GlobalShortcuts final : public QObject,
                              public ShortcutRegistry,
                              private QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit GlobalShortcuts(Preferences &prefs, QObject *parent = nullptr);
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

private:
    struct X11;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void grab(const QString &name);
    void ungrab(const QString &name);
    void regrabAll();
    void report(const QString &message);

    Preferences &m_prefs;
    std::unique_ptr<X11> m_x11;
    QHash<QString, std::function<void()>> m_handlers;
    std::function<void(const QString &)> m_messageHandler;
    bool m_unavailableReported = false;
    int m_suspended = 0;
};
