#pragma once

#include <QString>

// Small helpers shared by the test executables.
namespace TestSupport {

// Path of a file under tests/data.
QString dataPath(const QString &name);

} // namespace TestSupport
