#include "core/MiscHelpers.h"

#include "LanterlyConfig.h"
#include "core/AppSettings.h"
#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTextStream>
#include <QThreadPool>

void BG(std::function<void()> fn)
{
    QThreadPool::globalInstance()->start(std::move(fn));
}

void UI(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

QString scriptsDirectory()
{
    // A build tree keeps the scripts beside the executable; an installed program finds them
    // under the data directory of the prefix it was built for.
    const QString besideBinary
        = QCoreApplication::applicationDirPath() + QStringLiteral("/scripts");
    if (QFileInfo(besideBinary).isDir())
        return besideBinary;
    return QStringLiteral(LANTERLY_SCRIPTS_DIR);
}

QString run_script(const QString &scriptsDir, const QString &script, const QStringList &args,
    const CancelToken &cancel)
{
    QTextStream out(stdout);
    const QString rule(39, QLatin1Char('-'));
    out << rule << Qt::endl
        << "-----DEPRECATED USE OF RUN_SCRIPT: " << script << Qt::endl
        << rule << Qt::endl;

    const QString path = scriptsDir + QLatin1Char('/') + script + QStringLiteral(".rb");
    if (!QFileInfo(path).isFile() || cancel.isCancelled())
        return {};
    if (onGuiThread()) {
        out << "run_script refused on the GUI thread, which never waits." << Qt::endl;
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

CancelToken cancelledAtQuit()
{
    const CancelToken token;
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app, [token] { token.cancel(); },
            Qt::SingleShotConnection);
    return token;
}

std::function<void(const QString &)> inAppLog(AppSettings *settings)
{
    QPointer<AppSettings> target(settings);
    return [target](const QString &line) {
        UI([target, line] {
            if (target)
                target->logger(line);
        });
    };
}

std::optional<QString> releaseVersionNumber()
{
    const QString version = QStringLiteral(LANTERLY_VERSION);
    if (version.isEmpty())
        return std::nullopt;
    return version;
}
