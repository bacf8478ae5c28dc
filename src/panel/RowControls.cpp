/*
 * Builds the controls a light or room row shares inside the given row widget and keeps their
 * accessible names in step with the row's name. The layout set on row stacks, from top to bottom,
 * the name, a line with the on/off button and the slider, the colour field and the temperature
 * strip. The constructor ends with setRowName so each control is named from the start, and show()
 * calls it again for each record.
 */
#include "panel/RowControls.h"

#include "panel/ColorField.h"
#include "panel/CustomSlider.h"
#include "panel/OnOffButton.h"
#include "panel/PanelText.h"
#include "panel/TemperatureStrip.h"
#include "panel/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

RowControls::RowControls(QWidget *row, const QString &rowName)
    : m_row(row)
{
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(Theme::defaultSpacing);

    name = new PanelText(rowName.toUpper(), Theme::font(10), PanelText::Tone::primary, 0.8, row);
    name->setObjectName(QStringLiteral("nameLabel"));
    // A name takes at most two lines and says with an ellipsis that it goes on: rows stay
    // rows, however long a name the bridge hands over.
    name->setMaximumLines(2);
    layout->addWidget(name);

    controlLine = new QHBoxLayout;
    controlLine->setSpacing(Theme::defaultSpacing);
    onOff = new OnOffButton(row);
    onOff->setObjectName(QStringLiteral("onOffButton"));
    controlLine->addWidget(onOff, 0, Qt::AlignTop);
    slider = new CustomSlider(row);
    slider->setObjectName(QStringLiteral("slider"));
    // Stretch 1 against the button's 0 gives the slider all the width the button leaves. Both are
    // aligned to the top, so a taller widget the row adds to this line does not centre them.
    controlLine->addWidget(slider, 1, Qt::AlignTop);
    layout->addLayout(controlLine);

    field = new ColorField(row);
    field->setObjectName(QStringLiteral("colorField"));
    layout->addWidget(field);
    strip = new TemperatureStrip(row);
    strip->setObjectName(QStringLiteral("temperatureStrip"));
    layout->addWidget(strip);
    setRowName(rowName);
}

void RowControls::setRowName(const QString &rowName)
{
    name->setText(rowName.toUpper());
    // The label text is set every time. The translated accessible names are rebuilt only when the
    // name differs from the last one, or when the row's accessible name has been emptied. A record
    // shown again under the same name changes nothing more.
    if (rowName == m_rowName && !m_row->accessibleName().isEmpty())
        return;
    m_rowName = rowName;
    m_row->setAccessibleName(rowName);
    onOff->setAccessibleName(QCoreApplication::translate("RowControls", "%1 switch").arg(rowName));
    slider->setAccessibleName(
        QCoreApplication::translate("RowControls", "%1 brightness").arg(rowName));
    field->setAccessibleName(QCoreApplication::translate("RowControls", "%1 colour").arg(rowName));
    strip->setAccessibleName(
        QCoreApplication::translate("RowControls", "%1 colour temperature").arg(rowName));
}
