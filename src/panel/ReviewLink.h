#pragma once

class AppSettings;
class Preferences;

// What the panel's review request and the support pane's "Leave a Review" do: open the
// application's write-review page, then store "noMoreReviewRequests" (true) and
// "reviewedVersion" (when the build has a version) so the panel asks no more. Runs on the GUI
// thread after the current event. With lowerRequestOf, also clears that showReviewRequest,
// as the panel's title bar does. Either object may be gone by then: what is gone is skipped.
void leaveReview(Preferences &prefs, AppSettings *lowerRequestOf = nullptr);
