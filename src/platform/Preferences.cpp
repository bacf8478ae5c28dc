#include "Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <cmath>

Preferences &Preferences::standard()
{
    static Preferences instance(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/preferences.json");
    return instance;
}

Preferences::Preferences(QString filePath)
    : m_path(std::move(filePath))
{
    load();
}

void Preferences::reload()
{
    QMutexLocker lock(&m_mutex);
    m_values = {};
    lock.unlock();
    load();
}

void Preferences::load()
{
    QMutexLocker lock(&m_mutex);
    QFile file(m_path);
    m_readOnly = false;
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Writing now would replace settings we could not read: keep changes in memory only.
        m_readOnly = true;
        QTextStream(stdout) << "Preferences: cannot read " << m_path << " (" << file.errorString()
                            << "); changes will not be saved this session" << Qt::endl;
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
    QTextStream(stdout) << "Preferences: " << m_path << " could not be read ("
                        << (error.error == QJsonParseError::NoError
                                   ? QStringLiteral("not an object")
                                   : error.errorString())
                        << "); starting with defaults, the old file is kept as " << aside
                        << Qt::endl;
}

void Preferences::save()
{
    // Called with m_mutex held.
    if (m_readOnly)
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        QTextStream(stdout) << "Preferences: cannot write " << m_path << ": " << file.errorString()
                            << Qt::endl;
        return;
    }
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit())
        QTextStream(stdout) << "Preferences: cannot write " << m_path << ": " << file.errorString()
                            << Qt::endl;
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

void Preferences::setString(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    save();
}

void Preferences::setInteger(const QString &key, qint64 value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, QJsonValue(value));
    save();
}

void Preferences::setBoolean(const QString &key, bool value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    save();
}

void Preferences::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
}

void Preferences::clear()
{
    QMutexLocker lock(&m_mutex);
    m_values = {};
    save();
}
