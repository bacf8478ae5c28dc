#pragma once

#include <QWidget>

class Preferences;

// The "Forever Free" pane's content: the request for a review and its button.
class SupportUs final : public QWidget
{
    Q_OBJECT
public:
    explicit SupportUs(Preferences &prefs, QWidget *parent = nullptr);
};
