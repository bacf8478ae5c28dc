#pragma once

#include <QKeySequenceEdit>
#include <QPointer>
#include <functional>

class GlobalShortcuts;
class QLineEdit;

// The recorder of one named global shortcut: shows the bound combination and records a new
// one, a single key with its modifiers, after a click into it, or Space or Return while it has
// the focus, when the user presses the keys. What it records is bound and stored through
// GlobalShortcuts at once, unless another name holds the combination already: then it is
// refused with a message and the binding stays. While recording the field says
// "Recording…" (then the modifiers held so far). The clear button (or Backspace while
// recording) unbinds the name; Escape ends recording without a change. A recording leaves
// the focus where it is; Tab and Backtab move it on, recording or not: the keyboard user is
// never trapped here.
// While it records, the registry's key grabs are suspended so the keys reach this field.
class ShortcutRecorder final : public QKeySequenceEdit
{
    Q_OBJECT
public:
    ShortcutRecorder(GlobalShortcuts *shortcuts, const QString &name, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    QString shortcutName() const { return m_name; }
    bool isRecording() const { return m_recording; }

    // Whether a combination can serve as a global shortcut: a key the X server knows, held
    // with Control, Alt or Super, or a function or media key (a plain letter would take that
    // letter from every other program).
    static bool isAcceptable(QKeyCombination combination);

    // Who else holds a combination: the holder's name as the user knows it, or empty when
    // the combination is free. Without it every combination is free.
    void setHolderLookup(std::function<QString(const QKeySequence &)> holderOf);
    // Why the last combination was refused; empty once the recorder records or binds again.
    QString refusal() const { return m_refusal; }
    // Lets a refusal go that no longer holds (another recorder bound something since).
    void clearRefusal();

signals:
    // A combination was bound, or the binding cleared (empty).
    void shortcutChanged(const QKeySequence &keys);
    void refusalChanged(const QString &refusal);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void startRecording();
    void stopRecording();
    void bind(const QKeySequence &keys);
    void showBinding();
    void showPrompt(const QString &prompt);
    void setRefusal(const QString &refusal);
    void colourClearButton();

    QPointer<GlobalShortcuts> m_shortcuts;
    QString m_name;
    QLineEdit *m_field = nullptr;
    std::function<QString(const QKeySequence &)> m_holderOf;
    QString m_refusal;
    bool m_recording = false;
    bool m_updating = false;
};
