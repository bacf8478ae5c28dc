#pragma once

#include <QString>
#include <optional>

// The application's release version (from the build), e.g. "1.0.0".
std::optional<QString> releaseVersionNumber();
