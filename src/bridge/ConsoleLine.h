#pragma once

#include <QString>
#include <cstdio>

// Writes one line to standard output at once (the console lines of the bridge client). Never
// pass anything that holds the API key.
inline void consoleLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
