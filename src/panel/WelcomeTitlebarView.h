#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

class PanelText;
class QPushButton;

// The title bar while no light is known: the product title with a "Settings" button under
// it, and a quit button in the top trailing corner that asks before quitting.
class WelcomeTitlebarView final : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeTitlebarView(QWidget *parent = nullptr);

    // Whether the quit confirmation is up.
    bool showingAlert() const { return m_alert && m_alert->isVisible(); }
    QMessageBox *quitConfirmation() const { return m_alert; }

    // What "Quit App" runs; terminates the application unless a test replaces it.
    std::function<void()> terminate;

signals:
    void showSettingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void askToQuit();
    void placeQuitButton();
    void updateIcons();

    PanelText *m_title;
    QPushButton *m_settingsButton;
    QPushButton *m_quit;
    QPointer<QMessageBox> m_alert;
};
