#pragma once

#include "bridge/DataTypes.h"

#include <QList>
#include <QWidget>

class LampPreferenceToggle;
class Preferences;
class QListWidget;

// The Lights pane's content: a heading and a list with one switch per light, deciding whether
// the menu panel lists it; rows can be dragged into the order the panel lists them in. The
// list is this view's own copy; a move reorders the copy and stores the whole order.
class LampSelectorView final : public QWidget
{
    Q_OBJECT
public:
    LampSelectorView(Preferences &prefs, const QList<HueLight> &lights, QWidget *parent = nullptr);

    const QList<HueLight> &lights() const { return m_lights; }
    // Replaces the copy (the pane takes a fresh one each time it is shown).
    void setLights(const QList<HueLight> &lights);

    // Moves the rows at the source offsets to the destination offset (an offset of the list
    // before the move: the rows end up before the light that was there, or at the end), then
    // stores the whole list as the light order.
    void moveLights(const QList<int> &sources, int destination);

    QListWidget *list() const { return m_list; }
    LampPreferenceToggle *toggleAt(int row) const;

    // min(n × 30 + 100, 600).
    static int heightFor(qsizetype lightCount);
    QSize sizeHint() const override;

signals:
    // A switch hid or showed a light.
    void lightHiddenChanged();

private:
    void rebuild();
    void syncRows(const QString &preferenceKey);

    Preferences &m_prefs;
    QList<HueLight> m_lights;
    QListWidget *m_list;
};
