#pragma once

#include <QObject>
#include <QStringList>

class QActionGroup;
class QStackedWidget;
class QToolBar;
class QWidget;

// The settings window: a tool bar with one button per pane above the pane on show. The window
// is built once and kept for the life of the process.
class PreferencesWindowController final : public QObject
{
    Q_OBJECT
public:
    enum class Pane { Connection = 0, Advanced, Lights, Hotkeys, ForeverFree };

    explicit PreferencesWindowController(QObject *parent = nullptr);
    ~PreferencesWindowController() override;
    Q_DISABLE_COPY_MOVE(PreferencesWindowController)

    // Shows the window at its default pane (the first), raised and activated.
    void showWindow();
    void showPane(Pane pane);
    Pane currentPane() const;

    // Replaces a pane's content (the window takes the widget over).
    void setPaneWidget(Pane pane, QWidget *widget);
    QWidget *paneWidget(Pane pane) const;

    // The pane titles in tool bar order.
    static QStringList paneTitles();

    QWidget *window() const { return m_window; }

private:
    QWidget *m_window = nullptr;
    QToolBar *m_toolBar = nullptr;
    QActionGroup *m_paneActions = nullptr;
    QStackedWidget *m_stack = nullptr;
};
