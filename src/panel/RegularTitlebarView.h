#pragma once

#include <QWidget>

class AppSettings;
class PanelText;
class QPushButton;

// The title bar while lights are known: the product title, or the heart with "Got a
// second?" while the review request is due, and the gear that opens the settings window.
class RegularTitlebarView final : public QWidget
{
    Q_OBJECT
public:
    explicit RegularTitlebarView(AppSettings *settings, QWidget *parent = nullptr);

signals:
    // The gear, in this order: close the panel, show the settings, close the panel.
    void closePanelRequested();
    void showSettingsRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void updateIcons();
    void settingsAction();

    AppSettings *m_settings;
    QWidget *m_heart;
    QPushButton *m_heartButton;
    PanelText *m_reviewText;
    PanelText *m_title;
    QPushButton *m_gear;
};
