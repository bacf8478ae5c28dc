#pragma once

#include <QWidget>

class PanelText;

// A red message, centred and wrapping to at most 10 lines, shown as given.
class WarningLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit WarningLabel(const QString &message, QWidget *parent = nullptr);
    QString message() const;

private:
    PanelText *m_text;
};
