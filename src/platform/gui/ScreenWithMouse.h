#pragma once

class QScreen;

// The first screen whose area holds the mouse pointer; null when none does. The windows centre
// themselves on it.
QScreen *getScreenWithMouse();
