#pragma once

#include <QKeySequenceEdit>
#include <QPointer>

class GlobalShortcuts;
class QLineEdit;

// The recorder of one named global shortcut: shows the bound combination and records a new
// one, a single key with its modifiers, when the user clicks into it and presses the keys.
// What it records is bound and stored through GlobalShortcuts at once; the clear button (or
// Backspace while recording) unbinds the name; Escape ends recording without a change.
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

signals:
    // A combination was bound, or the binding cleared (empty).
    void shortcutChanged(const QKeySequence &keys);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void startRecording();
    void stopRecording();
    void bind(const QKeySequence &keys);
    void showBinding();
    void showPrompt(const QString &prompt);

    QPointer<GlobalShortcuts> m_shortcuts;
    QString m_name;
    QLineEdit *m_field = nullptr;
    bool m_recording = false;
    bool m_updating = false;
};
