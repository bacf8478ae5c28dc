/*
 * Defers the review action through UI, capturing Preferences and AppSettings as QPointers so that
 * the deferred work can tell whether either was deleted before it ran.
 */
#include "panel/ReviewLink.h"

#include "LanterlyConfig.h"
#include "core/AppSettings.h"
#include "core/Dispatch.h"
#include "core/ReleaseVersion.h"
#include "platform/Preferences.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

void leaveReview(Preferences &prefs, AppSettings *lowerRequestOf)
{
    UI([prefs = QPointer<Preferences>(&prefs), settings = QPointer<AppSettings>(lowerRequestOf)] {
        // The URL is parsed strictly. An invalid build URL stops a debug build at the assertion;
        // otherwise it opens nothing, logs a warning and still records the review.
        const QUrl url(QStringLiteral(LANTERLY_REVIEW_URL), QUrl::StrictMode);
        // A build setting; a bad one is the build's fault, not the user's.
        Q_ASSERT_X(url.isValid(), "leaveReview", "Expected a valid URL");
        if (url.isValid())
            QDesktopServices::openUrl(url);
        else
            qWarning("Expected a valid URL");
        if (prefs) {
            prefs->setBoolean(QStringLiteral("noMoreReviewRequests"), true);
            if (const std::optional<QString> version = releaseVersionNumber())
                prefs->setString(QStringLiteral("reviewedVersion"), *version);
        }
        if (settings)
            settings->setShowReviewRequest(false);
    });
}
