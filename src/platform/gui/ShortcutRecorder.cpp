#include "platform/gui/ShortcutRecorder.h"

#include "platform/gui/GlobalShortcuts.h"
#include "platform/gui/Legibility.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>

namespace {

constexpr Qt::KeyboardModifiers kRecordedModifiers = Qt::ShiftModifier | Qt::ControlModifier
    | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// Keys that nobody types text with, so they may be bound without a modifier.
bool standsAlone(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    switch (key) {
    case Qt::Key_Pause:
    case Qt::Key_Print:
    case Qt::Key_VolumeDown:
    case Qt::Key_VolumeMute:
    case Qt::Key_VolumeUp:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaStop:
    case Qt::Key_MediaPrevious:
    case Qt::Key_MediaNext:
        return true;
    default:
        return false;
    }
}

// The modifier a modifier key stands for. Key events of X11 carry the modifiers as they were
// before the key went down or up, so that key's own part is added or taken away here.
Qt::KeyboardModifiers modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// "Ctrl+Alt+…" for the modifiers held so far, in the platform's own names.
QString heldModifiersText(Qt::KeyboardModifiers modifiers)
{
    modifiers &= kRecordedModifiers & ~Qt::KeypadModifier;
    if (!modifiers)
        return {};
    QString text
        = QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
    text.chop(1);
    return text + QChar(0x2026);
}

// The placeholder ("Record Shortcut") is the desktop's placeholder colour, often half-opaque
// text: as it shows on the field, it takes the least change of colour that reads, worked out
// from the palette the recorder inherits (the field's own holds the colour set last time).
void colourPlaceholder(QLineEdit *field, const QPalette &inherited)
{
    if (!field)
        return;
    const QColor base = inherited.color(QPalette::Base);
    const QColor readable = Legibility::visibleAgainst(
        Legibility::over(inherited.color(QPalette::PlaceholderText), 1.0, base), base, 1.0,
        Legibility::textContrast);
    QPalette palette = field->palette();
    if (palette.color(QPalette::PlaceholderText) == readable)
        return;
    palette.setColor(QPalette::PlaceholderText, readable);
    field->setPalette(palette);
}
} // namespace

ShortcutRecorder::ShortcutRecorder(GlobalShortcuts *shortcuts, const QString &name, QWidget *parent)
    : QKeySequenceEdit(parent)
    , m_shortcuts(shortcuts)
    , m_name(name)
    , m_field(findChild<QLineEdit *>())
{
    setClearButtonEnabled(true);
    setFocusPolicy(Qt::StrongFocus);
    // The clear button shows a glyph only; a screen reader says what it does.
    if (auto *clear = m_field
            ? m_field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))
            : nullptr) {
        clear->setText(tr("Clear Shortcut"));
        clear->setToolTip(tr("Clear Shortcut"));
    }
    if (m_field) {
        m_field->setAlignment(Qt::AlignCenter);
        // A click into the field records, also when it has the focus already.
        m_field->installEventFilter(this);
    }
    setToolTip(tr("Click and press the keys of the new shortcut. Escape keeps the current one."));
    // The edit's own clear button empties the sequence: that unbinds the name.
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence &keys) {
        if (!m_updating && keys.isEmpty() && !m_recording)
            bind(QKeySequence());
    });
    colourClearButton();
    colourPlaceholder(m_field, palette());
    showBinding();
}

void ShortcutRecorder::colourClearButton()
{
    // The style's clear glyph can be as dark as a dark field (near black on near black); then
    // it takes the least change of colour that shows it on the field.
    if (!m_field)
        return;
    auto *clear = m_field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    if (!clear)
        return;
    QStyle *style = m_field->style();
    const QIcon glyph = style->standardIcon(QStyle::SP_LineEditClearButton, nullptr, m_field);
    const int size = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_field);
    clear->setIcon(Legibility::visibleGlyph(
        glyph, m_field->palette().color(QPalette::Base), {size, 2 * size}));
}

void ShortcutRecorder::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        colourClearButton();
        colourPlaceholder(m_field, palette());
    }
    QKeySequenceEdit::changeEvent(event);
}

ShortcutRecorder::~ShortcutRecorder()
{
    if (m_recording && m_shortcuts)
        m_shortcuts->resumeGrabs();
}

bool ShortcutRecorder::isAcceptable(QKeyCombination combination)
{
    const int key = int(combination.key());
    if (isModifierKey(key) || !GlobalShortcuts::toX11(combination))
        return false;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    return (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || standsAlone(key);
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
        startRecording();
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}

bool ShortcutRecorder::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // While recording, every combination is ours, the window's own shortcuts included.
        if (m_recording) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Tab and Backtab move the focus on, also while recording (which that ends); every
        // other key is the recorder's.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            stopRecording();
            const bool back
                = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            focusNextPrevChild(!back);
            return true;
        }
        if (m_recording) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QKeySequenceEdit::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (!m_recording) {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)
            startRecording();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & kRecordedModifiers;
    if (isModifierKey(key)) {
        showPrompt(heldModifiersText(mods | modifierOf(key)));
        return;
    }
    const bool plain = !(mods & ~Qt::KeypadModifier);
    // However it ends, the focus stays here: the next Tab goes on from this recorder.
    if (plain && key == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    if (plain && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        bind(QKeySequence());
        stopRecording();
        return;
    }
    const QKeyCombination combination(mods, Qt::Key(key));
    if (!isAcceptable(combination)) {
        showPrompt(tr("Add Ctrl, Alt or Super"));
        return;
    }
    const QKeySequence keys(combination);
    // Two names on one combination: only one of them would ever run. The other keeps it.
    const QString holder = m_holderOf ? m_holderOf(keys) : QString();
    if (!holder.isEmpty()) {
        stopRecording();
        setRefusal(tr("%1 is already used by \u201C%2\u201D.")
                       .arg(keys.toString(QKeySequence::NativeText), holder));
        return;
    }
    bind(keys);
    stopRecording();
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    if (m_recording && isModifierKey(event->key()))
        showPrompt(heldModifiersText(event->modifiers() & ~modifierOf(event->key())));
}

void ShortcutRecorder::focusInEvent(QFocusEvent *event)
{
    QKeySequenceEdit::focusInEvent(event);
    // Only a click records on arrival. Focus that comes by Tab (the user passes through),
    // from a window or a pane switch must not take the hotkeys away unnoticed; Space or
    // Return start recording from there.
    if (event->reason() == Qt::MouseFocusReason)
        startRecording();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    // Not the base class's: it would report the shown sequence as newly edited.
    QWidget::focusOutEvent(event); // NOLINT(bugprone-parent-virtual-call): skipped on purpose
    stopRecording();
}

void ShortcutRecorder::setHolderLookup(std::function<QString(const QKeySequence &)> holderOf)
{
    m_holderOf = std::move(holderOf);
}

void ShortcutRecorder::setRefusal(const QString &refusal)
{
    if (refusal == m_refusal)
        return;
    m_refusal = refusal;
    emit refusalChanged(m_refusal);
}

void ShortcutRecorder::startRecording()
{
    if (m_recording || !isEnabled())
        return;
    setRefusal(QString());
    m_recording = true;
    if (m_shortcuts)
        m_shortcuts->suspendGrabs();
    showPrompt(QString());
}

void ShortcutRecorder::clearRefusal()
{
    setRefusal(QString());
}

void ShortcutRecorder::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (m_shortcuts)
        m_shortcuts->resumeGrabs();
    showBinding();
}

void ShortcutRecorder::bind(const QKeySequence &keys)
{
    setRefusal(QString());
    if (m_shortcuts)
        m_shortcuts->setShortcut(m_name, keys);
    showBinding();
    emit shortcutChanged(keys);
}

void ShortcutRecorder::showBinding()
{
    m_updating = true;
    const QKeySequence bound = m_shortcuts ? m_shortcuts->shortcut(m_name) : QKeySequence();
    setKeySequence(bound);
    if (m_field) {
        m_field->setText(bound.toString(QKeySequence::NativeText));
        m_field->setPlaceholderText(tr("Record Shortcut"));
    }
    m_updating = false;
}

void ShortcutRecorder::showPrompt(const QString &prompt)
{
    if (!m_field)
        return;
    // As text, not as a placeholder: a focused line edit with centred text shows no
    // placeholder, and the field would look merely focused.
    m_updating = true;
    m_field->setText(prompt.isEmpty() ? tr("Recording\u2026") : prompt);
    m_updating = false;
}
