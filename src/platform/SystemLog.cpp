/*
 * Routes console lines: consoleLine() logs them as info of lcMain, and the handler from
 * installConsoleOutput() writes exactly those messages bare to standard output. Every other
 * message goes to the handler installed before, or is formatted onto standard error when there was
 * none.
 */
#include "platform/SystemLog.h"

#include "LanterlyConfig.h"

#include <atomic>
#include <cstdio>

Q_LOGGING_CATEGORY(lcMain, LANTERLY_APP_ID ".main", QtInfoMsg)

namespace {

std::atomic<QtMessageHandler> nextHandler {nullptr};

void writeLine(FILE *stream, const QString &line)
{
    // One write per line: lines from several threads do not interleave.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void consoleHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtInfoMsg && context.category
        && qstrcmp(context.category, lcMain().categoryName()) == 0) {
        writeLine(stdout, message);
        return;
    }
    if (const QtMessageHandler next = nextHandler.load())
        next(type, context, message);
    else
        writeLine(stderr, qFormatLogMessage(type, context, message));
}

} // namespace

void consoleLine(const QString &line)
{
    // The "%s" format keeps a percent sign in line from being read as a format directive.
    qCInfo(lcMain, "%s", qUtf8Printable(line));
}

QtMessageHandler installConsoleOutput()
{
    const QtMessageHandler previous = qInstallMessageHandler(consoleHandler);
    // A second install would otherwise chain consoleHandler to itself, and every message it passes
    // on would recurse without end.
    if (previous != consoleHandler)
        nextHandler.store(previous);
    return previous;
}
