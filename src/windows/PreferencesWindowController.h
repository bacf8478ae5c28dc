#pragma once

#include <QObject>
#include <QStringList>

class PaneStack;
class QActionGroup;
class QKeyEvent;
class QScreen;
class QToolBar;
class QWidget;

// The settings window: a tool bar with one item (icon above title) per pane over the pane on
// show, switched without animation. The window takes the size of the pane on show, up to the
// available height of its screen (beyond it the pane scrolls), and is not resizable; it is
// built once and kept for the life of the process, only shown and hidden.
// Pane bodies are usually SettingsContainer widgets.
// The tool bar's items take the keyboard focus like the panes' controls (Tab, Shift+Tab); on an
// item, Left and Right (and Up and Down) show the previous or next pane and move the focus with
// it, Space shows the item's pane.
class PreferencesWindowController final : public QObject
{
    Q_OBJECT
public:
    enum class Pane { Connection = 0, Advanced, Lights, Hotkeys, ForeverFree };

    explicit PreferencesWindowController(QObject *parent = nullptr);
    ~PreferencesWindowController() override;
    Q_DISABLE_COPY_MOVE(PreferencesWindowController)

    // Shows the window at its default pane (the first), un-minimised, raised and activated.
    // The same window every time.
    void showWindow();
    void showPane(Pane pane);
    Pane currentPane() const;

    // Replaces a pane's content (the window takes the widget over).
    void setPaneWidget(Pane pane, QWidget *widget);
    QWidget *paneWidget(Pane pane) const;

    // The pane titles in tool bar order; a pane's identifier, which also names its tool bar
    // action ("pane_" + identifier); the monochrome drawing of its tool bar item.
    static QStringList paneTitles();
    static QString paneIdentifier(Pane pane);
    static QString paneIconPath(Pane pane);

    QWidget *window() const { return m_window; }
    QToolBar *toolBar() const { return m_toolBar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tintIcons();
    QWidget *paneButton(int index) const;
    // The key on a pane button moved to another pane.
    bool switchPaneByKey(QObject *button, const QKeyEvent *key);
    // No taller than the available area of the window's screen: the pane scrolls (or is made
    // shorter) beyond it.
    void fitToScreen();
    void keepOnScreen();

    QWidget *m_window = nullptr;
    QToolBar *m_toolBar = nullptr;
    QActionGroup *m_paneActions = nullptr;
    PaneStack *m_stack = nullptr;
    QScreen *m_watchedScreen = nullptr;
};
