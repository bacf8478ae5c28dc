#pragma once

#include <QWidget>

class ImagePlayer;
class QLabel;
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

    // Whether the desktop has no system tray yet: the welcome then says how to get one instead
    // of pointing at an icon that is not there.
    void setTrayMissing(bool missing);
    // What the console and the welcome say while there is no system tray.
    static QString noSystemTrayText();

signals:
    // The user is done here: the menu panel should open.
    void panelRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    Preferences &m_prefs;
    ImagePlayer *m_player;
    QLabel *m_sentence = nullptr;
};
