#include "windows/LampPreferenceToggle.h"

#include "platform/Preferences.h"
#include "windows/SwitchToggle.h"

#include <QHBoxLayout>
#include <QLabel>

LampPreferenceToggle::LampPreferenceToggle(
    Preferences &prefs, const QString &id, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_key(QStringLiteral("hide_light_") + id)
    , m_lampName(name)
    , m_label(new QLabel(name, this))
    , m_switch(new SwitchToggle(this))
{
    m_label->setObjectName(QStringLiteral("lampName"));
    m_label->setTextFormat(Qt::PlainText);
    m_switch->setObjectName(QStringLiteral("lampSwitch"));
    m_switch->setAccessibleName(name);
    m_label->setBuddy(m_switch);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);

    reload();
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_prefs.setBoolean(m_key, !on);
        emit lightHiddenChanged(m_key, !on);
    });
}

bool LampPreferenceToggle::lightHidden() const
{
    return m_prefs.boolean(m_key);
}

void LampPreferenceToggle::reload()
{
    m_switch->setChecked(!lightHidden());
}
