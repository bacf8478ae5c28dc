#include "core/RunScript.h"

#include "LanterlyConfig.h"
#include "platform/GuiThread.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

QString scriptsDirectory()
{
    // A build tree keeps the scripts beside the executable; an installed program finds them
    // under the data directory of the prefix it was built for.
    QString besideBinary = QCoreApplication::applicationDirPath() + QStringLiteral("/scripts");
    if (QFileInfo(besideBinary).isDir())
        return besideBinary;
    return QStringLiteral(LANTERLY_SCRIPTS_DIR);
}

QString run_script(const QString &scriptsDir, const QString &script, const QStringList &args,
    const CancelToken &cancel)
{
    const QString rule(39, QLatin1Char('-'));
    consoleLine(rule);
    consoleLine(QStringLiteral("-----DEPRECATED USE OF RUN_SCRIPT: ") + script);
    consoleLine(rule);

    const QString path = scriptsDir + QLatin1Char('/') + script + QStringLiteral(".rb");
    if (!QFileInfo(path).isFile() || cancel.isCancelled())
        return {};
    if (onGuiThread()) {
        consoleLine(QStringLiteral("run_script refused on the GUI thread, which never waits."));
        return {};
    }

    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/env"));
    process.setArguments(QStringList {QStringLiteral("ruby"), path} + args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(10000))
        return {};
    // QProcess drains the pipe into its buffer while it waits, so a script that writes more
    // than the pipe holds still ends. Short waits, so that a cancel ends the script at once.
    constexpr int kSliceMs = 50;
    while (!process.waitForFinished(kSliceMs) && process.state() != QProcess::NotRunning) {
        if (cancel.isCancelled()) {
            process.kill();
            process.waitForFinished(1000);
            break;
        }
    }
    const QByteArray output = process.readAllStandardOutput();
    return QString::fromUtf8(output);
}
