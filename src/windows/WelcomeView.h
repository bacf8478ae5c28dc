#pragma once

#include <QWidget>

class ImagePlayer;
class QPushButton;

// The first-run welcome: a greeting, where the application lives, the animation and the
// button that dismisses it for good.
class WelcomeView final : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeView(QWidget *parent = nullptr);

    ImagePlayer *player() const { return m_player; }

    // Closes the welcome window, opens the menu panel and records that the welcome was seen.
    static void doneHere();

private:
    ImagePlayer *m_player;
};

// The open welcome window, if any.
QWidget *welcomeWindow();
