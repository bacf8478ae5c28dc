/*
 * Holds the placeholders of the two tabs while they have nothing to list. NoLights always shows
 * its explanation, and shows the bridge's warning and a Connect button only while
 * settings->needsLinkButton() is true. refresh() follows that flag through needsLinkButtonChanged.
 * NoGroups only shows its explanation and has no state to follow.
 */
#include "panel/NoLights.h"

#include "core/AppSettings.h"
#include "core/BridgeConnection.h"
#include "panel/PanelButton.h"
#include "panel/PanelText.h"
#include "panel/Theme.h"
#include "panel/WarningLabel.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

PanelText *explanation(const QString &text, QWidget *parent)
{
    // Both placeholders share this text style: centred, up to 10 lines, with 10 points of margin
    // on every side.
    auto *label = new PanelText(text, Theme::font(12), PanelText::Tone::standard, 1.0, parent);
    label->setObjectName(QStringLiteral("explanation"));
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumLines(10);
    label->setContentsMargins(10, 10, 10, 10);
    return label;
}

} // namespace

NoLights::NoLights(AppSettings *settings, BridgeConnection &connection, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("noLights"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Theme::defaultSpacing);
    m_explanation = explanation(tr("Okay, we're not able to detect any lights just yet.\n\nHave "
                                   "you opened the settings and connected to the bridge?"),
        this);
    layout->addWidget(m_explanation);
    m_warning = new WarningLabel(tr("Bridge responded: Press LINK BUTTON and retry"), this);
    m_warning->setObjectName(QStringLiteral("warningLabel"));
    layout->addWidget(m_warning);
    m_connect = new PanelButton(tr("Connect"), this);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    // Centred at its own width rather than stretched across the column.
    layout->addWidget(m_connect, 0, Qt::AlignHCenter);
    // The stretch keeps the text, warning and button together at the top.
    layout->addStretch(1);

    connect(m_connect, &QPushButton::clicked, this,
        [this] { m_connection.connectToBridge(m_settings->hueIP()); });
    connect(settings, &AppSettings::needsLinkButtonChanged, this, &NoLights::refresh);
    refresh();
}

void NoLights::refresh()
{
    const bool needsLinkButton = m_settings->needsLinkButton();
    m_warning->setVisible(needsLinkButton);
    m_connect->setVisible(needsLinkButton);
}

NoGroups::NoGroups(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noGroups"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_explanation = explanation(tr("There aren't any rooms visible just yet.\n\nHave you opened "
                                   "the settings and connected to the bridge?"),
        this);
    layout->addWidget(m_explanation);
    layout->addStretch(1);
}
