/*
 * Builds a warning message as one PanelText in a margin-free vertical layout, so the widget's size
 * follows the wrapped text; message() reads that text back.
 */
#include "panel/WarningLabel.h"

#include "panel/PanelText.h"
#include "panel/Theme.h"

#include <QVBoxLayout>

WarningLabel::WarningLabel(const QString &message, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new PanelText(message, Theme::font(10), PanelText::Tone::warning, 1.0, this);
    m_text->setObjectName(QStringLiteral("warningText"));
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setMaximumLines(10);
    // The 10-point inset lives on the text widget itself, since the layout around it has none.
    m_text->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_text);
}

QString WarningLabel::message() const
{
    return m_text->text();
}
