#pragma once

#include "bridge/DataTypes.h"
#include "panel/RowControls.h"
#include "panel/ScenesPopover.h"

#include <QPointer>
#include <QWidget>

class AppSettings;
class RequestBuilders;
class ScenesButton;

// True unless a light of settings->lights() whose lamp_id is in groupLights allows colour;
// ids that match no light are ignored.
bool isGroupAmbientOnly(const AppSettings *settings, const QStringList &groupLights);

// One room or zone of the rooms list: its name, the ON/OFF button, the brightness slider,
// the scenes button (with "Show Scene Panel" on and a scene of the group known), and the
// temperature strip (no colour light in the group) or the hue/saturation field. Acts on the
// live record, the first of settings->groups() with the copy's id, and does nothing when it
// is gone.
class GroupRow final : public QWidget
{
    Q_OBJECT
public:
    GroupRow(AppSettings *settings, RequestBuilders &builders, const HueGroup &group,
        QWidget *parent = nullptr);

    const HueGroup &group() const { return m_group; }
    // A fresh copy from the list; also re-reads the display options, lights and scenes.
    void setGroup(const HueGroup &group);

    // The open scenes popover, or null.
    ScenesPopover *scenesPopover() const { return m_popover; }
    void openScenes();

private:
    void refresh();

    AppSettings *m_settings;
    RequestBuilders &m_builders;
    HueGroup m_group;
    RowControls m_controls;
    ScenesButton *m_scenesButton;
    QPointer<ScenesPopover> m_popover;
};

// The scenes button's label: the palette symbol, 12 points high, without button chrome. Takes
// the keyboard focus: Space or Enter presses it.
class ScenesButton final : public QWidget
{
    Q_OBJECT
public:
    explicit ScenesButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_pressed = false;
};
