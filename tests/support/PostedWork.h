#pragma once

// Header-only: shows that "nothing else arrives" from work queued on the event loop, without
// sleeping.

#include <QCoreApplication>
#include <QTest>
#include <memory>

// Waits until the work posted so far to the event loop, and what that work posts in turn for
// a few rounds, has run: a marker posted now runs after everything posted before it.
[[nodiscard]] inline bool drainPostedWork(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i) {
        const auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            qApp, [ran] { *ran = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([ran] { return *ran; }, 20000))
            return false;
    }
    return true;
}
