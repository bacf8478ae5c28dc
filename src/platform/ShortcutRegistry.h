#pragma once

#include <QString>
#include <functional>

// A registry of named global keyboard shortcuts. The user binds a key combination to a name
// (persisted by the registry); the program registers what happens when that combination is
// released.
class ShortcutRegistry
{
public:
    virtual ~ShortcutRegistry() = default;
    virtual void onKeyUp(const QString &name, std::function<void()> handler) = 0;
};
