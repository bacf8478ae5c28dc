#pragma once

// The two appearances of the desktop.
enum class ColorScheme { light, dark };
