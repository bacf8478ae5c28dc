/*
 * Gives the panel's hand-drawn controls accessible interfaces. install() registers
 * panelInterface() as a factory once, and the factory picks an interface by class name: pressable
 * tabs, switches and buttons; value controls for the slider, temperature strip and colour field;
 * and static text for labels. Press and toggle actions emit the control's clicked(). Value changes
 * go through the controls' own edit(), pick() and stepBy(). tab() and selectionChanged() serve tab
 * widgets that build their own interface.
 */
#include "panel/PanelAccessibility.h"

#include "panel/ColorField.h"
#include "panel/CustomSlider.h"
#include "panel/GroupRow.h"
#include "panel/OnOffButton.h"
#include "panel/PanelText.h"
#include "panel/SceneButton.h"
#include "panel/SectionHeaderLabel.h"
#include "panel/TabButton.h"
#include "panel/TemperatureStrip.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMetaObject>
#include <cmath>

namespace {

QString translated(const char *text)
{
    // Strings are looked up under the PanelAccessibility context, so the translations of the
    // spoken values live there.
    return QCoreApplication::translate("PanelAccessibility", text);
}

// The drawn controls are pressed by emitting their clicked().
void emitClicked(QWidget *widget)
{
    // Invoked by name, so any control with a clicked() signal fits without a common base class.
    QMetaObject::invokeMethod(widget, "clicked");
}

// A control that is pressed: Space, Enter, a click or the press action press it.
class PressableControl : public QAccessibleWidget
{
public:
    using Press = void (*)(QWidget *);
    PressableControl(QWidget *widget, QAccessible::Role role, Press press = emitClicked)
        : QAccessibleWidget(widget, role)
        , m_press(press)
    {
    }

    QStringList actionNames() const override
    {
        // The press action comes first, ahead of the actions QAccessibleWidget offers.
        return QStringList {pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        // Toggle is accepted too, so AccessibleOnOff, which lists only toggle, still reaches
        // m_press.
        if (actionName == pressAction() || actionName == toggleAction())
            m_press(widget());
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    Press m_press;
};

class AccessibleTab final : public PressableControl
{
public:
    using Selected = bool (*)(const QWidget *);
    using NameOf = QString (*)(const QWidget *);
    AccessibleTab(QWidget *tab, Selected selected, Press press, NameOf nameOf = nullptr)
        : PressableControl(tab, QAccessible::PageTab, press)
        , m_selected(selected)
        , m_nameOf(nameOf)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins. Otherwise m_nameOf supplies the name, and without
        // m_nameOf the base's name is used.
        if (t == QAccessible::Name && m_nameOf && widget()->accessibleName().isEmpty())
            return m_nameOf(widget());
        return PressableControl::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = PressableControl::state();
        s.selectable = true;
        // Selection is read from the widget through the callback each time the state is asked for.
        s.selected = m_selected(widget());
        return s;
    }

private:
    Selected m_selected;
    NameOf m_nameOf;
};

class AccessibleOnOff final : public PressableControl
{
public:
    explicit AccessibleOnOff(OnOffButton *button)
        : PressableControl(button, QAccessible::CheckBox)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const auto *button = static_cast<const OnOffButton *>(object());
        // The name falls back to the shown ON or OFF, and the value is always that text.
        if (t == QAccessible::Name && button->accessibleName().isEmpty())
            return button->text();
        if (t == QAccessible::Value)
            return button->text();
        return PressableControl::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = PressableControl::state();
        s.checkable = true;
        // Checked mirrors isOn(), and setOn() sends the matching state-change event.
        s.checked = static_cast<const OnOffButton *>(object())->isOn();
        return s;
    }
    QStringList actionNames() const override
    {
        // The toggle takes the place of the press action the base class would add, so the
        // base's base is asked on purpose.
        // NOLINTNEXTLINE(bugprone-parent-virtual-call)
        return QStringList {toggleAction()} << QAccessibleWidget::actionNames();
    }
};

class AccessibleButton final : public PressableControl
{
public:
    explicit AccessibleButton(QWidget *widget)
        : PressableControl(widget, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // Only a scene tile gets its scene's name here; a ScenesButton takes the base class's
        // name.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto *tile = qobject_cast<const SceneButton *>(object()))
                return tile->sceneName();
        return PressableControl::text(t);
    }
};

// A drawn control with a value: its value, range and step, and the value said with its unit.
class ValueControl : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ValueControl(QWidget *widget, QAccessible::Role role = QAccessible::Slider)
        : QAccessibleWidget(widget, role)
    {
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Without this cast, tools would not find the value, range and step that the subclasses
        // give.
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return valueText();
        return QAccessibleWidget::text(t);
    }

protected:
    virtual QString valueText() const = 0;
};

// The brightness slider, in percent.
class AccessibleSlider final : public ValueControl
{
public:
    explicit AccessibleSlider(CustomSlider *slider)
        : ValueControl(slider)
    {
    }
    // A value of 0.456 is said as "46 percent".
    QString valueText() const override { return translated("%1 percent").arg(percent()); }
    QVariant currentValue() const override { return percent(); }
    void setCurrentValue(const QVariant &value) override
    {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // Non-numeric, infinite and NaN input is ignored; 75 becomes 0.75 for edit().
        if (ok && std::isfinite(v))
            slider()->edit(float(v / 100.0));
    }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    // The keyboard step as a fraction, in whole percent.
    QVariant minimumStepSize() const override { return qRound(CustomSlider::keyStep * 100); }

private:
    CustomSlider *slider() const { return static_cast<CustomSlider *>(object()); }
    // Clamped first, so the value read always lies between 0 and 100.
    int percent() const { return qRound(double(clamped(slider()->value(), 0.0f, 1.0f)) * 100.0); }
};

// The temperature strip, in kelvin (what a person knows a white by), between the kelvin of the
// record's bounds: the strip's left end, ct_min, is its highest.
class AccessibleStrip final : public ValueControl
{
public:
    explicit AccessibleStrip(TemperatureStrip *strip)
        : ValueControl(strip)
    {
    }
    QString valueText() const override
    {
        return translated("%1 kelvin").arg(strip()->shownKelvin());
    }
    QVariant currentValue() const override { return strip()->shownKelvin(); }
    void setCurrentValue(const QVariant &value) override
    {
        bool ok = false;
        const double kelvin = value.toDouble(&ok);
        // Zero, negative, non-numeric and infinite kelvin are refused, which also keeps the
        // division below away from zero.
        if (!ok || !(kelvin > 0) || !std::isfinite(kelvin))
            return;
        // Kelvin becomes the record's unit by 1e6 / kelvin, so 4000 K gives 250, which
        // positionOf() places between the strip's bounds.
        strip()->pick(TemperatureStrip::positionOf(
            strip()->minimumTemperature(), strip()->maximumTemperature(), qRound64(1e6 / kelvin)));
    }
    QVariant maximumValue() const override
    {
        // The bounds swap: the smaller record value, minimumTemperature(), is the higher kelvin.
        return TemperatureStrip::kelvin(strip()->minimumTemperature());
    }
    QVariant minimumValue() const override
    {
        return TemperatureStrip::kelvin(strip()->maximumTemperature());
    }
    QVariant minimumStepSize() const override { return 1; }

private:
    TemperatureStrip *strip() const { return static_cast<TemperatureStrip *>(object()); }
};

// The hue/saturation field: a colour chooser whose value is its hue in degrees, said with
// the saturation.
class AccessibleColorField final : public ValueControl
{
public:
    explicit AccessibleColorField(ColorField *field)
        : ValueControl(field, QAccessible::ColorChooser)
    {
    }
    QString valueText() const override
    {
        // The saturation at the marker's row runs from 0 to 254; 127 is said as 50 percent.
        const qint64 saturation = ColorField::saturationAt(field()->colorLocation().y());
        return translated("hue %1 degrees, saturation %2 percent")
            .arg(field()->hueDegrees())
            .arg(qRound(double(saturation) / 254.0 * 100.0));
    }
    QVariant currentValue() const override { return field()->hueDegrees(); }
    void setCurrentValue(const QVariant &value) override
    {
        bool ok = false;
        const double degrees = value.toDouble(&ok);
        if (ok && std::isfinite(degrees))
            field()->stepBy(clamped(degrees, 0.0, 360.0) / 360.0 * ColorField::kFieldWidth
                    - field()->colorLocation().x(),
                0);
    }
    QVariant maximumValue() const override { return 360; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override
    {
        // The keyboard step in field units, converted to degrees and rounded.
        return qRound(ColorField::keyStep / ColorField::kFieldWidth * 360.0);
    }

private:
    ColorField *field() const { return static_cast<ColorField *>(object()); }
};

class AccessibleText final : public QAccessibleWidget
{
public:
    AccessibleText(QWidget *widget, QString (*textOf)(const QObject *))
        : QAccessibleWidget(widget, QAccessible::StaticText)
        , m_textOf(textOf)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // The shown text is the name unless the widget has its own accessible name.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return m_textOf(object());
        return QAccessibleWidget::text(t);
    }

private:
    QString (*m_textOf)(const QObject *);
};

QAccessibleInterface *panelInterface(const QString &className, QObject *object)
{
    // Non-widgets get no interface here, which also keeps the static casts below to widgets.
    if (!object || !object->isWidgetType())
        return nullptr;
    // Each static cast relies on the class-name match, and any name not matched below returns
    // null.
    if (className == QLatin1String("TabButton"))
        return new AccessibleTab(
            static_cast<TabButton *>(object),
            [](const QWidget *w) { return static_cast<const TabButton *>(w)->isSelected(); },
            emitClicked,
            [](const QWidget *w) { return static_cast<const TabButton *>(w)->text(); });
    if (className == QLatin1String("OnOffButton"))
        return new AccessibleOnOff(static_cast<OnOffButton *>(object));
    if (className == QLatin1String("CustomSlider"))
        return new AccessibleSlider(static_cast<CustomSlider *>(object));
    if (className == QLatin1String("TemperatureStrip"))
        return new AccessibleStrip(static_cast<TemperatureStrip *>(object));
    if (className == QLatin1String("ColorField"))
        return new AccessibleColorField(static_cast<ColorField *>(object));
    if (className == QLatin1String("SceneButton") || className == QLatin1String("ScenesButton"))
        return new AccessibleButton(static_cast<QWidget *>(object));
    if (className == QLatin1String("PanelText"))
        return new AccessibleText(static_cast<QWidget *>(object),
            [](const QObject *o) { return static_cast<const PanelText *>(o)->text(); });
    if (className == QLatin1String("SectionHeaderLabel"))
        return new AccessibleText(static_cast<QWidget *>(object),
            [](const QObject *o) { return static_cast<const SectionHeaderLabel *>(o)->text(); });
    return nullptr;
}

} // namespace

QAccessibleInterface *PanelAccessibility::tab(
    QWidget *widget, bool (*selected)(const QWidget *), void (*press)(QWidget *))
{
    // Without a name callback, the tab's name comes from QAccessibleWidget.
    return new AccessibleTab(widget, selected, press);
}

void PanelAccessibility::selectionChanged(QWidget *widget)
{
    QAccessible::State changed;
    // Only the selected flag is marked changed; tools read the new value back through the
    // interface's state().
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void PanelAccessibility::install()
{
    // The static local runs the lambda once, so every control's constructor may call install() and
    // the factory is registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(panelInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
