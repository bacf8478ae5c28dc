#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

class BridgeLink;
class AppSettings;
class ConfigurationPart;
class LinkLabel;
class QPushButton;
class WindowSlot;

// The "Connection" pane's content: the connection form, the send-debug link (while
// disconnected), the version line that opens the debug window, and "Quit App" with its
// confirmation. The debug window opens in debugWindow; scriptsDir holds the diagnostic script.
class ConnectionView final : public QWidget
{
    Q_OBJECT
public:
    ConnectionView(AppSettings *settings, BridgeLink *link, WindowSlot &debugWindow,
        const QString &scriptsDir, QWidget *parent = nullptr);

    ConfigurationPart *configurationPart() const { return m_configuration; }
    bool debugSent() const { return m_debugSent; }
    // The quit confirmation while it is open, else null.
    QMessageBox *quitAlert() const { return m_quitAlert; }
    // What "Quit App" in the confirmation does (quits the application; tests replace it).
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    void sendDebug();
    void askToQuit();
    void updateFace();

    AppSettings *m_settings;
    WindowSlot &m_debugWindow;
    QString m_scriptsDir;
    ConfigurationPart *m_configuration = nullptr;
    LinkLabel *m_sendDebug = nullptr;
    QWidget *m_sendDebugHolder = nullptr;
    LinkLabel *m_version = nullptr;
    QPushButton *m_quit = nullptr;
    QPointer<QMessageBox> m_quitAlert;
    bool m_debugSent = false;
    std::function<void()> m_terminate;
};
