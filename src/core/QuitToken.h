#pragma once

#include "platform/CancelToken.h"

// A token raised when the application is about to quit (its event loop has ended).
CancelToken cancelledAtQuit();
