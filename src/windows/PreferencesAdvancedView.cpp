#include "windows/PreferencesAdvancedView.h"

#include "LanterlyConfig.h"
#include "core/AppSettings.h"
#include "panel/Theme.h"
#include "platform/Preferences.h"
#include "windows/Panes.h"
#include "windows/SegmentedControl.h"
#include "windows/SettingsContainer.h"
#include "windows/SvgIcon.h"
#include "windows/SwitchToggle.h"

#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kPickerWidth = 100;
constexpr int kPickerIconSize = 14;

QUrl websitePage(const QString &path)
{
    QString base = QStringLiteral(LANTERLY_WEBSITE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path);
}

// The tray image for the picker, for 1x and 2x screens. In the light appearance its colours
// are inverted, a dark lamp on the light segments. In the dark appearance the inverted lamp
// is a dark blot on dark grey segments, drawn the other way round from every other glyph of
// the window; there it keeps its own colours, a light lamp as the tray shows it.
QIcon pickerIcon(const QString &name, ColorScheme scheme)
{
    const QString path = QStringLiteral(":/images/%1.svg").arg(name);
    if (scheme == ColorScheme::dark)
        return svgIcon(path, kPickerIconSize);
    return svgIcon(
        path, kPickerIconSize, [](QImage &image) { image.invertPixels(QImage::InvertRgb); });
}
} // namespace

QStringList PreferencesAdvancedView::appIconNames()
{
    return {QStringLiteral("Icon_Lamp0"), QStringLiteral("Icon_Lamp1"),
        QStringLiteral("Icon_Lamp2"), QStringLiteral("Icon_Lamp3")};
}

PreferencesAdvancedView::PreferencesAdvancedView(
    AppSettings *settings, Autostart autostart, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_autostart(std::move(autostart))
    , m_container(new SettingsContainer(450, this))
{
    setObjectName(QStringLiteral("PreferencesAdvancedView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    // 1. Launch at login: the autostart entry is the only state.
    m_runAtStart = addToggle(tr("Run at Start"), QStringLiteral("runAtStart"));
    m_runAtStart->setChecked(m_autostart.isEnabled());
    connect(m_runAtStart, &SwitchToggle::clicked, this, [this](bool on) {
        if (!m_autostart.setEnabled(on))
            syncRunAtStart();
    });

    // 2-5. The display options: the setters store their keys.
    struct Option
    {
        const char *name;
        QString label;
        bool (AppSettings::*get)() const;
        void (AppSettings::*set)(bool);
        void (AppSettings::*changed)();
    };
    const Option options[] = {
        {"showColorBarsForRooms", tr("Show color bars for rooms"),
            &AppSettings::showColorBarsForRooms, &AppSettings::setShowColorBarsForRooms,
            &AppSettings::showColorBarsForRoomsChanged},
        {"showColorBarsForLights", tr("Show color bars for lights"),
            &AppSettings::showColorBarsForLights, &AppSettings::setShowColorBarsForLights,
            &AppSettings::showColorBarsForLightsChanged},
        {"showScenes", tr("Show Scene Panel"), &AppSettings::showScenes,
            &AppSettings::setShowScenes, &AppSettings::showScenesChanged},
        {"showZones", tr("Show Zones"), &AppSettings::showZones, &AppSettings::setShowZones,
            &AppSettings::showZonesChanged},
    };
    for (const Option &option : options) {
        SwitchToggle *toggle = addToggle(option.label, QString::fromLatin1(option.name));
        toggle->setChecked((settings->*option.get)());
        const auto set = option.set;
        const auto get = option.get;
        connect(toggle, &SwitchToggle::clicked, settings,
            [settings, set](bool on) { (settings->*set)(on); });
        connect(settings, option.changed, toggle,
            [settings, toggle, get] { toggle->setChecked((settings->*get)()); });
    }

    // 6. The tray icon.
    m_iconPicker = new SegmentedControl;
    m_iconPicker->setObjectName(QStringLiteral("appIconPicker"));
    m_iconPicker->setAccessibleName(tr("App Icon"));
    m_iconPicker->setIconSize(QSize(kPickerIconSize, kPickerIconSize));
    m_iconPicker->setSegmentPadding(5);
    const QStringList iconNames = appIconNames();
    for (int i = 0; i < iconNames.size(); ++i)
        m_iconPicker->addSegment(iconNames.at(i),
            pickerIcon(iconNames.at(i), Theme::schemeOf(this)), tr("Tray icon %1").arg(i + 1));
    m_iconPicker->setFixedWidth(kPickerWidth);
    m_shownAppIcon = settings->appIcon();
    m_iconPicker->setCurrentValue(m_shownAppIcon);
    connect(m_iconPicker, &SegmentedControl::activated, settings,
        [settings](const QVariant &name) { settings->setAppIcon(name.toString()); });
    connect(settings, &AppSettings::appIconChanged, this, &PreferencesAdvancedView::appIconChanged);
    m_container->addSection(
        tr("App Icon"), SettingsContainer::padded(m_iconPicker, QMargins(15, 0, 0, 0)));

    // 7. One rule across both columns.
    m_container->addDivider(10, 10);

    // 8. The support pages, in the default browser.
    auto *help = new QPushButton(tr("Help"));
    help->setObjectName(QStringLiteral("helpButton"));
    connect(help, &QPushButton::clicked, this,
        [] { QDesktopServices::openUrl(websitePage(QStringLiteral("/faq"))); });
    auto *feedback = new QPushButton(tr("Provide Feedback"));
    feedback->setObjectName(QStringLiteral("feedbackButton"));
    connect(feedback, &QPushButton::clicked, this,
        [] { QDesktopServices::openUrl(websitePage(QStringLiteral("/feedback"))); });
    m_container->addSection(tr("Get Support"),
        {SettingsContainer::padded(help, QMargins(10, 0, 0, 5)),
            SettingsContainer::padded(feedback, QMargins(10, 0, 0, 0))});
}

SwitchToggle *PreferencesAdvancedView::addToggle(const QString &label, const QString &name)
{
    auto *toggle = new SwitchToggle;
    toggle->setObjectName(name);
    toggle->setAccessibleName(label);
    m_container->addSection(label, toggle);
    return toggle;
}

void PreferencesAdvancedView::appIconChanged()
{
    const QString name = m_settings->appIcon();
    m_iconPicker->setCurrentValue(name);
    if (name == m_shownAppIcon)
        return;
    m_shownAppIcon = name;
    // The tray icon follows the setting by itself; the choice is kept for the next start.
    m_settings->preferences().setString(QStringLiteral("appIcon"), name);
}

void PreferencesAdvancedView::changeEvent(QEvent *event)
{
    if (m_iconPicker && Theme::isAppearanceChange(event)) {
        const QStringList names = appIconNames();
        for (int i = 0; i < names.size(); ++i)
            m_iconPicker->setSegmentIcon(i, pickerIcon(names.at(i), Theme::schemeOf(this)));
    }
    QWidget::changeEvent(event);
}

void PreferencesAdvancedView::syncRunAtStart()
{
    m_runAtStart->setChecked(m_autostart.isEnabled());
}

void PreferencesAdvancedView::showEvent(QShowEvent *event)
{
    // The entry can be changed outside the application (the desktop's own settings).
    syncRunAtStart();
    QWidget::showEvent(event);
}

QWidget *makeAdvancedPane(AppSettings *settings)
{
    return new PreferencesAdvancedView(settings);
}
