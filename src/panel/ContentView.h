#pragma once

#include <QWidget>

class AppSettings;
class BridgeConnection;
class RequestBuilders;
class BodyView;
class RegularTitlebarView;
class TabButton;
class WelcomeTitlebarView;

// The root of the menu panel, hosted by the panel window under the tray icon: the title bar
// (welcome or regular), a divider, the LIGHTS and ROOMS tabs and the body. 200 points wide,
// at least 200 high, ideally as high as the active tab's preferred height; drawn on a
// rounded background in the desktop's appearance.
class ContentView final : public QWidget
{
    Q_OBJECT
public:
    ContentView(AppSettings *settings, RequestBuilders &builders, BridgeConnection &connection,
        QWidget *parent = nullptr);

    BodyView *body() const { return m_body; }
    WelcomeTitlebarView *welcomeTitlebar() const { return m_welcome; }
    RegularTitlebarView *regularTitlebar() const { return m_regular; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The panel asks its window to close (gear button, Escape).
    void closePanelRequested();
    // The panel asks for the settings window at its default pane.
    void showSettingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshTitlebar();
    void refreshTabs();
    void stampUserAction();

    AppSettings *m_settings;
    WelcomeTitlebarView *m_welcome;
    RegularTitlebarView *m_regular;
    TabButton *m_lightsTab;
    TabButton *m_roomsTab;
    BodyView *m_body;
    QSize m_lastHint;
};
