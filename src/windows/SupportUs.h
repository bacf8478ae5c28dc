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

// Opens the application's write-review page and stops the panel's review requests
// ("noMoreReviewRequests", "reviewedVersion"). Runs on the GUI thread after the caller.
void leaveReview(Preferences &prefs);
