#pragma once

#include <QFrame>

class AppSettings;
class RequestBuilders;
class ListGroupScenes;

// The popover that hangs from a room row's scenes button: a popup window holding the
// group's scene tiles. A click elsewhere closes it (and deletes it); a click on a tile
// leaves it open.
class ScenesPopover final : public QFrame
{
    Q_OBJECT
public:
    ScenesPopover(
        AppSettings *settings, RequestBuilders &builders, const QString &groupId, QWidget *parent);

    ListGroupScenes *list() const { return m_list; }
    // Shows the popover below anchor (above it when the screen has no room below). When anchor
    // has the keyboard focus, the first tile takes it.
    void popup(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    ListGroupScenes *m_list;
    QWidget *m_anchor = nullptr;
};
