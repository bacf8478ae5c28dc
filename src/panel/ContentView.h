#pragma once

#include <QWidget>

class AppSettings;

// The root of the menu panel, hosted by the panel window under the tray icon.
class ContentView final : public QWidget
{
    Q_OBJECT
public:
    explicit ContentView(AppSettings *settings, QWidget *parent = nullptr);

signals:
    // The panel asks its window to close (gear button).
    void closePanelRequested();
    // The panel asks for the settings window at its default pane.
    void showSettingsRequested();

private:
    AppSettings *m_settings;
};
