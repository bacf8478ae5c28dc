#include "core/DebugReport.h"

#include "core/AppSettings.h"
#include "core/Dispatch.h"
#include "core/QuitToken.h"
#include "core/RunScript.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryFile>

QStringList maskedLog(const QStringList &log, const QString &apiKey)
{
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        return log;
    QStringList out;
    out.reserve(log.size());
    for (QString line : log)
        out << line.replace(key, QStringLiteral("********"));
    return out;
}

void sendDebugData(AppSettings &settings, const QString &scriptsDir)
{
    // Captured here, on the GUI thread: the background job never reads the settings.
    const QStringList log = maskedLog(settings.log(), settings.hueKey());
    QPointer<AppSettings> target(&settings);
    // Quit ends the script at once.
    const CancelToken cancel = cancelledAtQuit();
    BG([log, target, cancel, scriptsDir] {
        // Private to the user and gone when the script has read it.
        QTemporaryFile logFile(QDir::tempPath() + QStringLiteral("/lanterly-log-XXXXXX.txt"));
        QString report;
        if (logFile.open()) {
            logFile.write(log.join(QLatin1Char('\n')).toUtf8());
            logFile.write("\n");
            logFile.flush();
            report = run_script(scriptsDir, QStringLiteral("send_debug"),
                {QStringLiteral("--qt-version"), QString::fromLatin1(qVersion()),
                    QStringLiteral("--log"), logFile.fileName()},
                cancel)
                         .trimmed();
        }
        // The script prints the report's path as its last line.
        report = report.section(QLatin1Char('\n'), -1).trimmed();
        UI([target, report] {
            if (!target)
                return;
            if (report.isEmpty())
                target->logger(QObject::tr("The debug report could not be written (the "
                                           "diagnostic script needs Ruby)."));
            else
                target->logger(QObject::tr("Debug report written to %1").arg(report));
        });
    });
}
