// Temporary empty panes while the real ones are being written.
#include "Panes.h"

#include <QWidget>

void showWelcomeWindow() {}
