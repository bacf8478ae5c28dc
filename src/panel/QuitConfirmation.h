#pragma once

#include <functional>

class QMessageBox;
class QWidget;

// The question "Quit Lanterly" with "Quit App" (the default button, runs terminate) and Cancel,
// opened without waiting (no nested event loop) and deleted when dismissed either way. The
// window carries the application's name as its title, and is wide enough for a window manager
// to show that title in full. The alert is parented to parent and modal to its window.
QMessageBox *openQuitConfirmation(QWidget *parent, std::function<void()> terminate);
