#include "platform/Preferences.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString Preferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + "/preferences.json";
}

Preferences::Preferences(QString filePath, QObject *parent)
    : Preferences(std::move(filePath), kQuietPeriod, {}, parent)
{
}

Preferences::Preferences(
    QString filePath, std::chrono::milliseconds quietPeriod, FileWriter writer, QObject *parent)
    : QObject(parent)
    , m_path(std::move(filePath))
    , m_writer(writer ? std::move(writer) : FileWriter(&Preferences::writeFileAtomically))
    , m_quietTimer(new QTimer(this))
{
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(quietPeriod);
    connect(m_quietTimer, &QTimer::timeout, this, &Preferences::writeInBackground);
    m_writePool.setMaxThreadCount(1);
    load();
}

Preferences::~Preferences()
{
    // A write under way finishes first (its values may be older); then the latest are written.
    m_writePool.waitForDone();
    flush();
}

void Preferences::reload()
{
    if (!flush())
        return;
    QMutexLocker lock(&m_mutex);
    m_values = {};
    lock.unlock();
    load();
}

void Preferences::load()
{
    QMutexLocker lock(&m_mutex);
    m_readOnly = false;
    // Only a regular file is read. Opened without waiting, since opening a named pipe to read
    // would wait for a writer (for ever, before the application has started); its type is then
    // asked of what was opened, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    if (fd < 0 && openError == ENOENT)
        return;
    struct stat info
    {
    };
    QFile file;
    QString readError;
    if (fd < 0)
        readError = QString::fromLocal8Bit(std::strerror(openError));
    else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        readError = QStringLiteral("not a regular file");
    else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        readError = file.errorString();
    if (!readError.isEmpty()) {
        if (fd >= 0 && !file.isOpen())
            ::close(fd);
        // Writing now would replace settings we could not read: keep changes in memory only.
        m_readOnly = true;
        m_readError = readError;
        consoleLine(QStringLiteral("Preferences: cannot read ") + m_path + QStringLiteral(" (")
            + readError + QStringLiteral("); changes will not be saved this session"));
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    if (data.trimmed().isEmpty())
        return;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        m_values = doc.object();
        return;
    }
    // Keep the damaged file for the user instead of overwriting it with the next change.
    const QString stem
        = m_path + ".corrupt-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddTHHmmss");
    QString aside = stem;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = stem + "-" + QString::number(n);
    QFile::rename(m_path, aside);
    consoleLine(QStringLiteral("Preferences: ") + m_path + QStringLiteral(" could not be read (")
        + (error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                   : error.errorString())
        + QStringLiteral("); starting with defaults, the old file is kept as ") + aside);
}

bool Preferences::flush()
{
    if (QThread::currentThread() == thread())
        m_quietTimer->stop();
    QMutexLocker writing(&m_writeMutex);
    const Outcome outcome = writeLatest();
    writing.unlock();
    if (!outcome.notice.isEmpty())
        say(outcome.notice);
    return outcome.ok;
}

Preferences::Outcome Preferences::writeLatest()
{
    QMutexLocker lock(&m_mutex);
    if (m_changes == m_written)
        return {};
    // The values are copied (cheaply: shared until changed) so that the write holds no lock
    // readers and changes need.
    const quint64 changes = m_changes;
    const QJsonObject values = m_values;
    const bool readOnly = m_readOnly;
    const QString readError = m_readError;
    lock.unlock();

    WriteResult result;
    if (readOnly)
        result = {false,
            QStringLiteral("%1 could not be read (%2), so it is left as it is")
                .arg(m_path, readError)};
    else
        result = m_writer(m_path, QJsonDocument(values).toJson(QJsonDocument::Indented));

    lock.relock();
    if (result.ok) {
        m_written = changes;
        m_failureSaid = false;
        return {};
    }
    if (m_failureSaid)
        return {false, {}};
    m_failureSaid = true;
    return {false,
        QStringLiteral("Settings cannot be saved: %1. Changes are kept until Lanterly quits.")
            .arg(result.error)};
}

void Preferences::writeInBackground()
{
    if (m_writing) {
        // One write at a time: this one starts when the write under way ends, with the values
        // as they are then.
        m_writeAgain = true;
        return;
    }
    m_writing = true;
    m_writePool.start([this] {
        QMutexLocker writing(&m_writeMutex);
        // The analyzer takes the captured this for null, which a running write never sees.
        const Outcome outcome = writeLatest(); // NOLINT(clang-analyzer-core.CallAndMessage)
        // Posted while the write is still held, so that a flush() after it finds the notice
        // already on its way.
        QMetaObject::invokeMethod(
            this, [this, notice = outcome.notice] { backgroundWriteDone(notice); },
            Qt::QueuedConnection);
    });
}

void Preferences::backgroundWriteDone(const QString &notice)
{
    m_writing = false;
    if (!notice.isEmpty())
        say(notice);
    if (m_writeAgain) {
        m_writeAgain = false;
        writeInBackground();
    }
}

bool Preferences::hasUnsavedChanges() const
{
    QMutexLocker lock(&m_mutex);
    return m_changes != m_written;
}

void Preferences::say(const QString &text)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&Preferences::notice)))
        emit notice(text);
    else
        consoleLine(text);
}

void Preferences::scheduleWrite()
{
    // Without an event loop to wait in (a tool run before the application object exists),
    // the change is written at once.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        flush();
        return;
    }
    // Quitting writes what is pending, also when the preferences were made before the
    // application object and also when the process ends without destroying them.
    if (!m_watchingQuit.exchange(true))
        connect(app, &QCoreApplication::aboutToQuit, this, &Preferences::flush);
    // The timer lives on the thread that made the preferences; a change from elsewhere
    // restarts it there.
    if (QThread::currentThread() == thread())
        m_quietTimer->start();
    else
        QMetaObject::invokeMethod(m_quietTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

namespace {

QString systemError(const QString &what, const QString &path, int error)
{
    return QStringLiteral("%1 %2 failed (%3)").arg(what, path, qt_error_string(error));
}

} // namespace

// Not QSaveFile: in Qt 6.4 its commit() reports success after the disk refused the buffered
// bytes, replacing the file with a truncated one, and a short write leaves no reason to tell.
// Here each step is checked and the old file is replaced only after all of them succeeded.
Preferences::WriteResult Preferences::writeFileAtomically(
    const QString &path, const QByteArray &data)
{
    // A link to the file (a dotfile manager's) stays a link: its target is replaced.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QString dir = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(dir))
        return {false, QStringLiteral("the folder %1 cannot be made").arg(dir)};

    QByteArray tempName = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return {
            false, systemError(QStringLiteral("creating a temporary file beside"), target, errno)};
    auto fail = [&](const QString &what, int error) {
        ::close(fd);
        ::unlink(tempName.constData());
        return WriteResult {false, systemError(what, target, error)};
    };

    // Keep the permissions the user gave the file; a new one is the user's alone.
    struct stat old
    {
    };
    const mode_t mode
        = ::stat(QFile::encodeName(target).constData(), &old) == 0 ? (old.st_mode & 07777) : 0600;
    if (::fchmod(fd, mode) != 0)
        return fail(QStringLiteral("setting the permissions for"), errno);

    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("writing"), errno);
        }
        if (n == 0)
            return fail(QStringLiteral("writing"), EIO);
        p += n;
        left -= n;
    }
    if (::fdatasync(fd) != 0)
        return fail(QStringLiteral("writing"), errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        return {false, systemError(QStringLiteral("writing"), target, error)};
    }
    if (::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        return {false, systemError(QStringLiteral("replacing"), target, error)};
    }
    // Make the new name itself durable; the old file is gone either way, so a failure here
    // changes nothing for the caller.
    const int dirFd
        = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

bool Preferences::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<QString> Preferences::string(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

qint64 Preferences::integer(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble()) {
        // Whole numbers are kept as 64-bit integers; going through double would round them.
        if (v.toVariant().userType() == QMetaType::LongLong)
            return v.toInteger();
        const double d = v.toDouble();
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        return static_cast<qint64>(d);
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

bool Preferences::boolean(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        return s == "true" || s == "yes" || s == "1";
    }
    return false;
}

std::optional<bool> Preferences::storedBoolean(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

void Preferences::store(const QString &key, const QJsonValue &value)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && *it == value)
        return;
    m_values.insert(key, value);
    ++m_changes;
    lock.unlock();
    scheduleWrite();
}

void Preferences::setString(const QString &key, const QString &value)
{
    store(key, value);
}

void Preferences::setInteger(const QString &key, qint64 value)
{
    store(key, QJsonValue(value));
}

void Preferences::setBoolean(const QString &key, bool value)
{
    store(key, value);
}

void Preferences::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    ++m_changes;
    lock.unlock();
    flush();
}

void Preferences::clear()
{
    QMutexLocker lock(&m_mutex);
    m_values = {};
    ++m_changes;
    lock.unlock();
    flush();
}
