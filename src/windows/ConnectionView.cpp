#include "windows/ConnectionView.h"

#include "core/DebugReport.h"

#include "core/AppSettings.h"
#include "core/Dispatch.h"
#include "core/ReleaseVersion.h"
#include "panel/QuitConfirmation.h"
#include "panel/Theme.h"
#include "platform/gui/Divider.h"
#include "windows/ConfigurationPart.h"
#include "windows/LinkLabel.h"
#include "windows/Panes.h"
#include "windows/SettingsContainer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ConnectionView::ConnectionView(AppSettings *settings, BridgeLink *link, WindowSlot &debugWindow,
    const QString &scriptsDir, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_debugWindow(debugWindow)
    , m_scriptsDir(scriptsDir)
    , m_terminate([] { QCoreApplication::quit(); })
{
    setObjectName(QStringLiteral("ConnectionView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_configuration = new ConfigurationPart(settings, link);
    layout->addWidget(m_configuration);

    // Send-debug link, while disconnected.
    m_sendDebug = new LinkLabel(tr("Connection trouble? Click to send debug data!"));
    m_sendDebug->setObjectName(QStringLiteral("sendDebugLink"));
    m_sendDebug->setFont(Theme::font(10, QFont::Normal));
    m_sendDebugHolder = SettingsContainer::padded(m_sendDebug, QMargins(0, 5, 0, 0));
    layout->addWidget(m_sendDebugHolder, 0, Qt::AlignHCenter);
    connect(m_sendDebug, &LinkLabel::clicked, this, &ConnectionView::sendDebug);

    layout->addWidget(new Divider);

    // Footer: the version line and, at the right end, "Quit App".
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    m_version = new LinkLabel(tr("Version ") + releaseVersionNumber().value_or(QString()));
    m_version->setObjectName(QStringLiteral("versionLine"));
    // Regular rather than light weight: a light face's thin strokes at this size never reach
    // their colour on screen, and the line could not be read.
    m_version->setFont(Theme::font(11, QFont::Normal));
    connect(m_version, &LinkLabel::clicked, this,
        [this] { showDebugWindow(m_debugWindow, m_settings, m_scriptsDir); });
    footer->addWidget(
        SettingsContainer::padded(m_version, QMargins(0, 15, 0, 0)), 0, Qt::AlignBottom);
    footer->addStretch();

    m_quit = new QPushButton(tr("Quit App"));
    m_quit->setObjectName(QStringLiteral("quitButton"));
    m_quit->setFixedHeight(20);
    m_quit->setCursor(Qt::PointingHandCursor);
    footer->addWidget(SettingsContainer::padded(m_quit, QMargins(0, 10, 0, 0)), 0, Qt::AlignBottom);
    layout->addLayout(footer);
    connect(m_quit, &QPushButton::clicked, this, &ConnectionView::askToQuit);

    connect(settings, &AppSettings::bridgeConnectedChanged, this, &ConnectionView::updateFace);
    applyColors();
    updateFace();
}

void ConnectionView::applyColors()
{
    // Every colour here is worked out against the window it is shown on: small texts at 4.5:1
    // or better, the quit button's edge at 3:1.
    const bool dark = Theme::isDark(this);
    const QColor window = palette().color(QPalette::Window);
    // With some room above 4.5:1: the strokes of type this small are anti-aliased and never
    // quite reach their colour on screen.
    const auto readable = [&window](const QColor &c) {
        return Theme::visibleAgainst(c, window, 1.0, Theme::textContrast + 1.0);
    };

    // The desktop's blue, a little brighter on a dark window.
    QPalette blue = m_sendDebug->palette();
    blue.setColor(
        QPalette::WindowText, readable(dark ? QColor(10, 132, 255) : QColor(0, 122, 255)));
    m_sendDebug->setPalette(blue);

    QPalette grey = m_version->palette();
    grey.setColor(QPalette::WindowText, readable(QColor(142, 142, 147)));
    m_version->setPalette(grey);

    // White on a grey dark enough to read it (a light grey under white text looks disabled);
    // where the grey does not stand out from a dark window, an outline does.
    const QColor fill(88, 88, 93);
    const QColor edge = Theme::visibleAgainst(fill, window, 1.0, Theme::controlContrast);
    const auto rgb = [](const QColor &c) {
        return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    const QString sheet(
        QStringLiteral("QPushButton { color: white; background-color: %1; border: 1px solid %2; "
                       "border-radius: 5px; padding: 0 12px; }"
                       "QPushButton:hover { background-color: %3; }"
                       "QPushButton:pressed { background-color: %4; }"
                       "QPushButton:focus { border: 2px solid palette(highlight); }")
            .arg(rgb(fill), rgb(edge), rgb(fill.darker(115)), rgb(fill.darker(135))));
    if (m_quit->styleSheet() != sheet)
        m_quit->setStyleSheet(sheet);
}

void ConnectionView::changeEvent(QEvent *event)
{
    if (Theme::isAppearanceChange(event))
        applyColors();
    QWidget::changeEvent(event);
}

void ConnectionView::updateFace()
{
    m_sendDebugHolder->setVisible(!m_settings->bridgeConnected());
}

void ConnectionView::sendDebug()
{
    // The script's output and success are not reported: the thanks come at once.
    sendDebugData(*m_settings, m_scriptsDir);
    QPointer<ConnectionView> self(this);
    UI([self] {
        if (!self)
            return;
        self->m_debugSent = true;
        self->m_sendDebug->setText(tr("Thank you!"));
    });
}

void ConnectionView::askToQuit()
{
    if (m_quitAlert)
        return;
    m_quitAlert = openQuitConfirmation(this, [this] {
        if (m_terminate)
            m_terminate();
    });
}

QWidget *makeConnectionPane(
    AppSettings *settings, BridgeLink *link, WindowSlot &debugWindow, const QString &scriptsDir)
{
    auto *pane = new SettingsContainer(450);
    pane->setObjectName(QStringLiteral("PreferencesGeneralView"));
    pane->addSection(QString(), new ConnectionView(settings, link, debugWindow, scriptsDir));
    return pane;
}
