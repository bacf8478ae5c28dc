#pragma once

#include <QWidget>

class ImagePlayer;
class Preferences;
class QPushButton;

// The first-run welcome: a greeting, where the application lives, the animation and the
// button that dismisses it for good.
class WelcomeView final : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeView(Preferences &prefs, QWidget *parent = nullptr);

    ImagePlayer *player() const { return m_player; }

    // Closes the welcome window, asks for the menu panel and records that the welcome was
    // seen.
    void doneHere();

signals:
    // The user is done here: the menu panel should open.
    void panelRequested();

private:
    Preferences &m_prefs;
    ImagePlayer *m_player;
};
