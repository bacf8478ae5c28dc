#pragma once

#include <optional>

// What the panel body shows; the raw value is what "activePanel" stores.
enum class MainPanels { lights = 0, rooms = 1, scenes = 2 };

inline std::optional<MainPanels> mainPanelsFromRaw(long long raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<MainPanels>(raw);
}

inline int rawValue(MainPanels p)
{
    return static_cast<int>(p);
}
