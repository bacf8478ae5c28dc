/*
 * Supplies the panel tests with records whose fields are all filled in, the palettes, left-button
 * pointer events sent synchronously, and PanelTestEnv. PanelTestEnv points the bridge at a
 * loopback port held closed, and after every settle() it stops the action-queue timer, so queued
 * actions stay in place for queue() to read.
 */
#pragma once

// Header-only helpers for the panel's widget tests: a hermetic core (CoreTestEnv), records,
// appearance palettes and pointer events with fractional positions.

#include "CoreTestEnv.h"
#include "RefusedPort.h"
#include "TestPalettes.h"
#include "core/AppSettings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace PanelTest {

inline HueLight light(const QString &id, const QString &name = QString())
{
    HueLight l;
    l.lamp_id = id;
    // An empty name becomes "Lamp <id>", so distinct ids give distinct names.
    l.name = name.isEmpty() ? QStringLiteral("Lamp ") + id : name;
    // The unique_id ends in the id, so "1" gives an address ending ":01"; per-light preferences
    // such as hide_light_ are keyed on it.
    l.unique_id = QStringLiteral("00:17:88:01:00:00:00:0") + id;
    l.allows_brightness = true;
    l.allows_color = true;
    l.allows_ambient = true;
    l.brightness = 100;
    l.ct_min = 153;
    l.ct_max = 454;
    l.hue_key = QStringLiteral("rowkey");
    return l;
}

inline HueGroup group(const QString &id, const QString &type, const QStringList &lights = {},
    const QString &name = QString())
{
    HueGroup g;
    g.group_id = id;
    g.name = name.isEmpty() ? QStringLiteral("Group ") + id : name;
    g.type = type;
    g.lights = lights;
    g.brightness = 100;
    g.hue_key = QStringLiteral("rowkey");
    return g;
}

inline HueScene scene(const QString &id, const QString &groupId, const QString &name = QString())
{
    HueScene s;
    s.scene_id = id;
    s.group = groupId;
    s.name = name.isEmpty() ? QStringLiteral("Scene ") + id : name;
    return s;
}

inline QPalette darkPalette()
{
    return TestPalettes::dark();
}

inline QPalette lightPalette()
{
    return TestPalettes::light();
}

inline void send(QWidget *w, QEvent::Type type, QPointF pos)
{
    // Press and release name the left button as the one that changed, while a move names none; the
    // held buttons are empty after a release and left otherwise, as in a real drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The global position is mapped from the widget, so handlers reading either coordinate agree.
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget has handled the event when the helper
    // returns.
    QApplication::sendEvent(w, &event);
}
inline void press(QWidget *w, QPointF pos)
{
    send(w, QEvent::MouseButtonPress, pos);
}
inline void move(QWidget *w, QPointF pos)
{
    send(w, QEvent::MouseMove, pos);
}
inline void release(QWidget *w, QPointF pos)
{
    send(w, QEvent::MouseButtonRelease, pos);
}
inline void click(QWidget *w, QPointF pos)
{
    press(w, pos);
    // A click is a press and a release at one point, with no move between them.
    release(w, pos);
}

} // namespace PanelTest

// The core with a bridge address on a loopback port it holds closed, so nothing ever leaves the
// machine, and the sender held after each settle() so the queue can be read.
class PanelTestEnv : public CoreTestEnv
{
public:
    explicit PanelTestEnv(HueBridge *client = nullptr)
        : CoreTestEnv(client)
    {
        // The base class is built first, then the held port, then this body, so the address is
        // ready when it is assigned.
        settings().setHueIP(m_refusedBridge.address());
    }

    void settle()
    {
        CoreTestEnv::settle();
        // There may be no sender yet, hence the null check; stopping it keeps queued items unsent.
        if (QTimer *sender = app.queue().actionQueueProcessor())
            sender->stop();
    }
    const QList<ActionQueueItem> &queue() { return settings().actionQueue(); }

private:
    const RefusedPort m_refusedBridge;
};
