/*
 * Builds the bridge connection pane. It has a heading that an error box replaces, an address form
 * with automatic and manual modes, a link-button hint, a status row with one Connect/Disconnect
 * button and a hint shown while connected. It follows AppSettings through its change signals
 * (error message, connected state, refused certificate, address) and leaves connecting and
 * searching to BridgeLink. updateFace chooses what is visible by connection state, updateControls
 * by mode and running searches, and applyColors recomputes the colours on every appearance change.
 */
#include "windows/ConfigurationPart.h"

#include "bridge/HueDiscovery.h"
#include "core/AppSettings.h"
#include "core/BridgeLink.h"
#include "panel/Theme.h"
#include "platform/gui/Divider.h"
#include "windows/LinkExplainer.h"
#include "windows/SettingsContainer.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kFieldWidth = 200;

// The desktop's red and green as text colours, a little brighter on a dark window; each
// moved in lightness as far as it takes to be read on the window.
QColor readableOnWindow(const QWidget *w, const QColor &c)
{
    return Theme::visibleAgainst(c, w->palette().color(QPalette::Window), 1.0, Theme::textContrast);
}
QColor systemRed(const QWidget *w)
{
    return readableOnWindow(w, Theme::isDark(w) ? QColor(255, 69, 58) : QColor(215, 0, 21));
}
QColor systemGreen(const QWidget *w)
{
    return readableOnWindow(w, Theme::isDark(w) ? QColor(48, 209, 88) : QColor(36, 138, 61));
}

QLabel *wrappingLabel(const QString &text, int maxLines)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height is capped at maxLines lines of the label's font, so longer text is cut off
    // instead of growing the layout. For example, 6 lines at a 17 px line spacing give at most 102
    // px.
    label->setMaximumHeight(maxLines * label->fontMetrics().lineSpacing());
    return label;
}

// A horizontal layout with no margins; given a parent, it becomes that widget's layout.
QHBoxLayout *row(QWidget *parent = nullptr)
{
    auto *layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}
} // namespace

ConfigurationPart::ConfigurationPart(AppSettings *settings, BridgeLink *link, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_link(link)
{
    setObjectName(QStringLiteral("ConfigurationPart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // 1. Heading or error box.
    m_title = new QLabel(tr("Connect to Hue Bridge"));
    m_title->setObjectName(QStringLiteral("connectionTitle"));
    m_title->setFont(Theme::font(22));
    m_errorBox = new QLabel;
    m_errorBox->setObjectName(QStringLiteral("connectionErrorBox"));
    m_errorBox->setTextFormat(Qt::PlainText);
    m_errorBox->setWordWrap(true);
    m_errorBox->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_errorBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_errorBox->setStyleSheet(QStringLiteral("QLabel { background-color: rgb(200, 0, 0); "
                                             "color: white; border-radius: 10px; padding: 5px; }"));
    // Six lines plus 10 px, which covers the 5 px padding above and below in the style sheet.
    m_errorBox->setMaximumHeight(6 * m_errorBox->fontMetrics().lineSpacing() + 10);
    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 10);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_errorBox);
    layout->addWidget(header);

    // 2.
    layout->addWidget(new Divider);

    // 3. The form, while disconnected.
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("connectionForm"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    auto *addressTitle = new QLabel(tr("IP address of your HUE bridge"));
    auto *row1 = row();
    row1->setContentsMargins(0, 10, 0, 0);
    row1->addWidget(addressTitle);
    row1->addStretch();
    form->addLayout(row1);

    auto *automatic = new QRadioButton(tr("Automatic"));
    automatic->setObjectName(QStringLiteral("automaticMode"));
    auto *manual = new QRadioButton(tr("Manual"));
    manual->setObjectName(QStringLiteral("manualMode"));
    m_modes = new QButtonGroup(this);
    // The button ids are the values m_connectionType holds: 0 is automatic and 1 is manual.
    m_modes->addButton(automatic, 0);
    m_modes->addButton(manual, 1);
    automatic->setChecked(true);
    auto *row2 = row();
    row2->setContentsMargins(0, 5, 0, 10);
    row2->addWidget(automatic);
    row2->addWidget(manual);
    row2->addStretch();
    form->addLayout(row2);
    // idClicked fires on clicks, not on setChecked, so setConnectionType checking a button does
    // not call itself again.
    connect(m_modes, &QButtonGroup::idClicked, this, &ConfigurationPart::setConnectionType);

    m_addressField = new QLineEdit;
    m_addressField->setObjectName(QStringLiteral("addressField"));
    m_addressField->setAccessibleName(tr("Bridge IP Address"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(16);
    mono.setWeight(QFont::Normal);
    m_addressField->setFont(mono);
    m_addressField->setFixedWidth(kFieldWidth);
    m_addressField->setPlaceholderText(QString());
    m_addressField->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_addressField->setText(settings->hueIP());
    // Records the address now shown, so hueIPChanged can tell a new address from the same one
    // arriving again.
    m_shownHueIP = settings->hueIP();
    m_manualConnect = new QPushButton(tr("Connect"));
    m_manualConnect->setObjectName(QStringLiteral("manualConnectButton"));
    m_detect = new QPushButton(tr("Detect"));
    m_detect->setObjectName(QStringLiteral("detectButton"));
    // A search may take ten seconds and more: the pane shows that it runs and what it found.
    m_detectBusy = new QProgressBar;
    m_detectBusy->setObjectName(QStringLiteral("detectBusy"));
    // A range of 0 to 0 turns the bar into a busy indicator with no progress value.
    m_detectBusy->setRange(0, 0);
    m_detectBusy->setTextVisible(false);
    m_detectBusy->setFixedSize(60, 10);
    m_detectBusy->hide();
    m_detectStatus = new QLabel;
    m_detectStatus->setObjectName(QStringLiteral("detectStatus"));
    m_detectStatus->setTextFormat(Qt::PlainText);
    m_detectStatus->setWordWrap(true);
    m_detectStatus->hide();
    auto *row3 = row();
    row3->addWidget(m_addressField);
    row3->addWidget(m_manualConnect);
    row3->addWidget(m_detect);
    row3->addWidget(m_detectBusy);
    // Stretch factor 1 lets the status text take the spare width and wrap within it.
    row3->addWidget(m_detectStatus, 1);
    row3->addStretch();
    form->addLayout(row3);
    form->addWidget(SettingsContainer::padded(new Divider, QMargins(0, 10, 0, 0)));
    layout->addWidget(m_form);

    // Only user edits (textEdited, not textChanged) write the setting, so setText in hueIPChanged
    // does not write it back.
    connect(m_addressField, &QLineEdit::textEdited, settings,
        [settings](const QString &text) { settings->setHueIP(text); });
    connect(m_manualConnect, &QPushButton::clicked, this, &ConfigurationPart::manualConnect);
    connect(m_detect, &QPushButton::clicked, this, &ConfigurationPart::detect);

    // 4.
    auto *statusTitle = new QLabel(tr("Connection Status"));
    statusTitle->setObjectName(QStringLiteral("connectionStatusTitle"));
    layout->addWidget(SettingsContainer::padded(statusTitle, QMargins(0, 10, 0, 0)));

    // 5. The link-button hint, while disconnected.
    m_hintRow = new QWidget;
    m_hintRow->setObjectName(QStringLiteral("linkHint"));
    auto *hint = row(m_hintRow);
    m_hintText = wrappingLabel(
        tr("You need to press the LINK button on your bridge before clicking Connect."), 6);
    m_hintText->setObjectName(QStringLiteral("linkHintText"));
    m_hintText->setContentsMargins(0, 0, 15, 0);
    hint->addWidget(m_hintText, 1, Qt::AlignVCenter);
    layout->addWidget(m_hintRow);

    // 6. Status row.
    m_statusButton = new QPushButton;
    m_statusButton->setObjectName(QStringLiteral("statusButton"));
    m_statusText = new QLabel;
    m_statusText->setObjectName(QStringLiteral("statusText"));
    QFont bold = m_statusText->font();
    bold.setBold(true);
    m_statusText->setFont(bold);
    auto *statusRow = row();
    statusRow->addWidget(m_statusButton);
    statusRow->addWidget(m_statusText);
    statusRow->addStretch();
    layout->addLayout(statusRow);
    // One button does one of two things, chosen by the state at click time: disconnect through the
    // link, or connect on a later turn. Without a link, Disconnect does nothing.
    connect(m_statusButton, &QPushButton::clicked, this, [this] {
        if (m_settings->bridgeConnected()) {
            if (m_link)
                m_link->disconnectBridge();
        } else {
            statusConnect();
        }
    });

    // 7. While connected.
    m_reconnectHint = wrappingLabel(tr("If you click the lamp in the menu bar, you should see "
                                       "your lights now. If not, you can try to re-connect."),
        3);
    m_reconnectHint->setObjectName(QStringLiteral("reconnectHint"));
    // Adds 15 px to the three-line cap to make room for the 15 px top margin set next.
    m_reconnectHint->setMaximumHeight(m_reconnectHint->maximumHeight() + 15);
    m_reconnectHint->setContentsMargins(0, 15, 0, 0);
    layout->addWidget(m_reconnectHint);

    connect(settings, &AppSettings::connectionErrorMessageChanged, this,
        &ConfigurationPart::updateHeader);
    connect(settings, &AppSettings::bridgeConnectedChanged, this, &ConfigurationPart::updateFace);
    connect(
        settings, &AppSettings::certificateRefusedChanged, this, &ConfigurationPart::updateHint);
    connect(settings, &AppSettings::hueIPChanged, this, &ConfigurationPart::hueIPChanged);

    // Brings the pane in line with the settings once at construction; the signals connected above
    // keep it in line afterwards.
    applyColors();
    updateHeader();
    updateFace();
    updateHint();
}

void ConfigurationPart::updateHint()
{
    // The advice fits the cause: a certificate that is not trusted is no matter of the link
    // button, and connecting again keeps the stored key.
    m_hintText->setText(m_settings->certificateRefused()
            ? tr("The bridge at this address presented a certificate that is not trusted. Check "
                 "that the address is your bridge's, then click Connect.")
            : tr("You need to press the LINK button on your bridge before clicking Connect."));
}

void ConfigurationPart::setBridgeDetector(std::function<QString()> detector)
{
    // The wrapper ignores the cancel token and the log; an empty detector gives an empty address.
    m_detector = [detector = std::move(detector)](const CancelToken &, const DiscoveryLog &) {
        return detector ? detector() : QString();
    };
}

void ConfigurationPart::setConnectionType(int type)
{
    // Any value other than 1 means automatic, so 5 becomes 0; checking the button keeps the radios
    // in step when this is called from code.
    m_connectionType = type == 1 ? 1 : 0;
    if (QAbstractButton *button = m_modes->button(m_connectionType))
        button->setChecked(true);
    updateControls();
}

void ConfigurationPart::updateHeader()
{
    const QString message = m_settings->connectionErrorMessage();
    m_errorBox->setText(message);
    // An empty message shows the title; any text shows the error box in its place.
    m_errorBox->setVisible(!message.isEmpty());
    m_title->setVisible(message.isEmpty());
}

void ConfigurationPart::updateFace()
{
    const bool connected = m_settings->bridgeConnected();
    m_form->setVisible(!connected);
    m_hintRow->setVisible(!connected);
    m_reconnectHint->setVisible(connected);
    // The hint leaves while connected and comes back at its first frame.
    if (connected) {
        // Deleting the explainer also takes it out of the hint row's layout; a new one is added
        // when the bridge is disconnected again.
        delete m_linkExplainer;
        m_linkExplainer = nullptr;
    } else if (!m_linkExplainer) {
        m_linkExplainer = new LinkExplainer;
        m_hintRow->layout()->addWidget(m_linkExplainer);
        m_linkExplainer->show();
    }
    m_statusButton->setText(connected ? tr("Disconnect") : tr("Connect"));
    m_statusText->setText(connected ? tr("CONNECTED") : tr("DISCONNECTED"));
    applyColors();
    updateControls();
}

void ConfigurationPart::updateControls()
{
    const bool manual = m_connectionType == 1;
    m_addressField->setVisible(manual);
    m_manualConnect->setVisible(manual);
    m_detect->setVisible(!manual);
    // Detect stays disabled while any search is counted in m_searches, for example while it is 1.
    m_detect->setEnabled(m_searches == 0);
    m_detectBusy->setVisible(!manual && m_searches > 0);
    // The search status shows only in automatic mode, and only once it has text.
    m_detectStatus->setVisible(!manual && !m_detectStatus->text().isEmpty());
}

void ConfigurationPart::applyColors()
{
    QPalette red = palette();
    red.setColor(QPalette::WindowText, systemRed(this));
    m_hintText->setPalette(red);
    QPalette status = palette();
    status.setColor(
        QPalette::WindowText, m_settings->bridgeConnected() ? systemGreen(this) : systemRed(this));
    m_statusText->setPalette(status);
    // The radio circles are filled with the base colour, which on a dark desktop can be the
    // window's own; it takes the least change that shows the circles on the window.
    QPalette circles;
    // The palette has only its Base role set, so the radio buttons keep their inherited colours
    // for every other role.
    circles.setColor(QPalette::Base,
        Theme::visibleAgainst(palette().color(QPalette::Base), palette().color(QPalette::Window)));
    for (QAbstractButton *radio : m_modes->buttons())
        radio->setPalette(circles);
    // A plain field: no bezel, a faint rounded outline in the secondary text colour.
    QColor outline = palette().color(QPalette::WindowText);
    // The outline is the text colour at 20% opacity; alphaF writes 0.2 into the rgba() of the
    // style sheet.
    outline.setAlphaF(0.2);
    m_addressField->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid rgba(%1, %2, %3, %4); border-radius: 6px; "
                       "padding: 6px 8px; background: transparent; }")
            .arg(outline.red())
            .arg(outline.green())
            .arg(outline.blue())
            .arg(outline.alphaF()));
}

void ConfigurationPart::changeEvent(QEvent *event)
{
    // All colours are derived from the palette, so a change of theme has to recompute them.
    if (Theme::isAppearanceChange(event))
        applyColors();
    QWidget::changeEvent(event);
}

void ConfigurationPart::hueIPChanged()
{
    const QString address = m_settings->hueIP();
    // Written only when different: the field's own edits come back here through setHueIP, and
    // setText would move the cursor.
    if (m_addressField->text() != address)
        m_addressField->setText(address);
    // A repeated signal for an address already handled changes nothing more.
    if (address == m_shownHueIP)
        return;
    m_shownHueIP = address;
    // Typing in the field (or any new address while the field is there) clears the message.
    if (m_connectionType == 1 && !m_settings->bridgeConnected())
        m_settings->setConnectionErrorMessage(QString());
}

void ConfigurationPart::connectSequence()
{
    if (m_link)
        m_link->connectAgain();
}

void ConfigurationPart::manualConnect()
{
    m_settings->setConnectionErrorMessage(QString());
    // The error clears at once; the connection itself starts after m_actionDelayMs.
    QTimer::singleShot(m_actionDelayMs, this, &ConfigurationPart::connectSequence);
}

void ConfigurationPart::statusConnect()
{
    // Queued, so the button's click handler returns before connecting begins.
    QMetaObject::invokeMethod(this, &ConfigurationPart::connectSequence, Qt::QueuedConnection);
}

void ConfigurationPart::detect()
{
    m_settings->setConnectionErrorMessage(QString());
    // A count, not a flag: detectFinished decrements it, and the result text replaces "Searching…"
    // only when it is back to 0.
    ++m_searches;
    m_detectStatus->setText(tr("Searching\u2026"));
    updateControls();
    QTimer::singleShot(m_actionDelayMs, this, [this] {
        // Without the core there is nothing to search with or connect to.
        if (!m_link) {
            detectFinished(QString());
            return;
        }
        QPointer<ConfigurationPart> self(this);
        // The QPointer drops the result if the pane was deleted before the search ended.
        m_link->searchAndConnect(m_detector, [self](const DetectOutcome &found) {
            if (self)
                self->detectFinished(found.address);
        });
    });
}

void ConfigurationPart::detectFinished(const QString &address)
{
    --m_searches;
    // With two searches running, the first to end leaves m_searches at 1 and the text at
    // "Searching…"; the second sets the found address or the advice to enter it manually.
    if (m_searches == 0)
        m_detectStatus->setText(address.isEmpty()
                ? tr("No bridge found. Enter its address manually.")
                : tr("Found a bridge at %1.").arg(address));
    updateControls();
}
