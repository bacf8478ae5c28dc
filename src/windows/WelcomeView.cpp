#include "windows/WelcomeView.h"

#include "panel/Theme.h"
#include "platform/Preferences.h"
#include "platform/gui/ScreenWithMouse.h"
#include "windows/ImagePlayer.h"
#include "windows/Panes.h"
#include "windows/WindowSlot.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr QSize kContentSize(320, 500);

} // namespace

WelcomeView::WelcomeView(Preferences &prefs, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_player(new ImagePlayer(this))
{
    setObjectName(QStringLiteral("welcomeView"));
    // At least 300 wide: the animation and the padding around it already need more.

    auto *title = new QLabel(tr("Huello!"), this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.7);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    auto *sentence = m_sentence
        = new QLabel(tr("This app is very minimal. It only exists in the menu bar at "
                        "the top. Click the icon to start."),
            this);
    sentence->setObjectName(QStringLiteral("welcomeSentence"));
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setMargin(15);
    sentence->setMaximumWidth(400);
    // At most five lines, never cut: the label is as high as its wrapped text.
    sentence->setMaximumHeight(5 * sentence->fontMetrics().lineSpacing() + 2 * 15);
    sentence->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    auto *button = new QPushButton(tr("Let's go!"), this);
    button->setObjectName(QStringLiteral("letsGoButton"));
    button->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(sentence, 0, Qt::AlignHCenter);
    layout->addWidget(m_player, 0, Qt::AlignHCenter);
    layout->addSpacing(15);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(button, &QPushButton::clicked, this, &WelcomeView::doneHere);
    connect(m_player, &ImagePlayer::clicked, this, &WelcomeView::doneHere);
    applyColors();
}

void WelcomeView::applyColors()
{
    // The sentence is a little fainter than the title, and is worked out from the colours of
    // the moment: the desktop's appearance may arrive (or change) after the window was built.
    const QPalette inherited = palette();
    const QColor window = inherited.color(QPalette::Window);
    const QColor faded = Theme::over(inherited.color(QPalette::WindowText), 0.8, window);
    QPalette own = m_sentence->palette();
    own.setColor(
        QPalette::WindowText, Theme::visibleAgainst(faded, window, 1.0, Theme::textContrast));
    m_sentence->setPalette(own);
}

void WelcomeView::changeEvent(QEvent *event)
{
    if (Theme::isAppearanceChange(event))
        applyColors();
    QWidget::changeEvent(event);
}

void WelcomeView::setTrayMissing(bool missing)
{
    m_sentence->setText(missing
            ? noSystemTrayText()
            : tr("This app is very minimal. It only exists in the menu bar at the top. Click the "
                 "icon to start."));
}

QString WelcomeView::noSystemTrayText()
{
    return tr("No system tray is available, so Lanterly's icon cannot be shown yet; it appears "
              "as soon as the desktop offers a tray. On GNOME, install and turn on the "
              "AppIndicator extension (gnome-shell-extension-appindicator). Until then, start "
              "Lanterly again to open its panel.");
}

void WelcomeView::doneHere()
{
    // The window it sits in; a view shown on its own closes itself.
    window()->close();
    emit panelRequested();
    m_prefs.setBoolean(QStringLiteral("hasSeenWelcomeScreen"), true);
}

WelcomeView *showWelcomeWindow(WindowSlot &slot, Preferences &prefs)
{

    // A title bar only: no close, minimise or maximise control. It goes away through
    // "Let's go!" (or with the application).
    auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("welcomeWindow"));
    // What the title bar and a screen reader call the window.
    window->setWindowTitle(WelcomeView::tr("Welcome to Lanterly"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new WelcomeView(prefs, window);
    layout->addWidget(view);
    // Never narrower or shorter than the view needs (the animation and its padding are
    // wider than 320).
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    window->resize(kContentSize.expandedTo(window->minimumSizeHint()));
    slot.replace(window);

    QScreen *screen = getScreenWithMouse();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        window->setScreen(screen);
        // Centred horizontally, somewhat above the middle.
        const QRect area = screen->availableGeometry();
        const QSize size = window->size();
        window->move(area.left() + (area.width() - size.width()) / 2,
            area.top() + (area.height() - size.height()) / 3);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return view;
}
