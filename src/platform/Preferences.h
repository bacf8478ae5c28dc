#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <optional>

// The user's preferences: typed text, integer and Boolean values under string keys, with the
// semantics callers rely on: a text look-up of a key that holds a number reads as absent, the
// integer and Boolean look-ups give 0 and false when nothing usable is stored.
//
// Stored as one JSON object under the user's config directory and written atomically on
// every change, so a crash never leaves a half-written file. A file that cannot be parsed is
// read as empty, reported once on the console and moved aside, never silently overwritten.
class Preferences final
{
public:
    // The process-wide store in QStandardPaths::AppConfigLocation.
    static Preferences &standard();

    explicit Preferences(QString filePath);
    Q_DISABLE_COPY_MOVE(Preferences)

    QString filePath() const { return m_path; }

    bool contains(const QString &key) const;
    // Text stored under key; absent when nothing or something other than text is stored.
    std::optional<QString> string(const QString &key) const;
    // Integer look-up: a stored number (truncated), a Boolean (1/0) or a numeric text; else 0.
    qint64 integer(const QString &key) const;
    // Boolean look-up: a stored Boolean, a number (non-zero), or the texts "true"/"yes"/"1"
    // (any case); else false.
    bool boolean(const QString &key) const;
    // True only when a Boolean (not a number or text) is stored under key.
    std::optional<bool> storedBoolean(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setInteger(const QString &key, qint64 value);
    void setBoolean(const QString &key, bool value);
    void remove(const QString &key);
    // Removes every key (tests start from a clean slate).
    void clear();

    // Re-reads the file (tests, and callers that know another process wrote it).
    void reload();

private:
    void load();
    void save();

    QString m_path;
    mutable QMutex m_mutex;
    QJsonObject m_values;
    bool m_readOnly = false; // the file exists but could not be read
};
