#pragma once

#include <QtGlobal>
#include <cmath>
#include <optional>

// d as a 64-bit integer when it is a whole number that type holds (-2^63 <= d < 2^63), otherwise
// no value. Both ends are powers of two, so a double states them exactly and the comparison
// needs no margin; the conversion is then defined.
inline std::optional<qint64> wholeInt64(double d)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kLimit || d >= kLimit)
        return std::nullopt;
    return qint64(d);
}
