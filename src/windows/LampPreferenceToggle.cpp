#include "windows/LampPreferenceToggle.h"

#include "platform/Preferences.h"
#include "windows/SwitchToggle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace {

// A one-line name that ends in "…" where the row is too narrow for it, instead of being cut
// off mid-letter at the row's edge. The full name stays in the tool tip.
class ElidedLabel final : public QLabel
{
public:
    ElidedLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        QLabel::setText(text);
    }

    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height());
    }
    // As narrow as an ellipsis: the row gives the switch its room first.
    QSize minimumSizeHint() const override
    {
        return QSize(
            fontMetrics().horizontalAdvance(QChar(0x2026)), QLabel::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString shown
            = fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width());
        if (shown != text())
            QLabel::setText(shown);
    }

private:
    QString m_full;
};

} // namespace

LampPreferenceToggle::LampPreferenceToggle(
    Preferences &prefs, const QString &id, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_key(QStringLiteral("hide_light_") + id)
    , m_lampName(name)
    , m_label(new ElidedLabel(name, this))
    , m_switch(new SwitchToggle(this))
{
    m_label->setObjectName(QStringLiteral("lampName"));
    m_switch->setObjectName(QStringLiteral("lampSwitch"));
    m_switch->setAccessibleName(name);
    m_label->setBuddy(m_switch);
    m_switch->setFocusPolicy(Qt::NoFocus);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);

    reload();
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { setLightHidden(!on); });
}

bool LampPreferenceToggle::lightHidden() const
{
    return m_prefs.boolean(m_key);
}

void LampPreferenceToggle::setLightHidden(bool hidden)
{
    m_prefs.setBoolean(m_key, hidden);
    reload();
    emit lightHiddenChanged(m_key, hidden);
}

void LampPreferenceToggle::reload()
{
    m_switch->setChecked(!lightHidden());
}
