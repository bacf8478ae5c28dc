#pragma once

#include <functional>

// Runs fn on the global thread pool; returns at once.
void BG(std::function<void()> fn);

// Runs fn on the GUI thread after the work running now has finished; never in place, not even
// when called on the GUI thread.
void UI(std::function<void()> fn);
