#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;

// The user's preferences: typed text, integer and Boolean values under string keys, with the
// semantics callers rely on: a text look-up of a key that holds a number reads as absent, the
// integer and Boolean look-ups give 0 and false when nothing usable is stored.
//
// Stored as one JSON object under the user's config directory. Reads see a change at once;
// the file is written once the changes have been quiet for a moment, at quit and when the
// object goes, so a drag that stores a value per step costs one write. The write after the
// quiet period runs on a thread of its own, so the GUI thread never waits for the disk; writes
// never overlap, each takes the values as they are when it starts, and quitting or destroying
// the preferences waits for a write under way before writing the latest values. Each write
// replaces the file as a whole and is checked to the last byte before it replaces anything, so
// a crash or a full disk leaves the previous file as it was. A write that fails is said once
// (until a write succeeds again) through notice(), on the preferences' thread; the changes stay
// in memory and are tried again with the next change and at quit.
//
// A file that cannot be parsed is read as empty, reported once on the console and moved aside,
// never silently overwritten; a file that cannot be read is never written over.
class Preferences final : public QObject
{
    Q_OBJECT

public:
    // What writing the file gave.
    struct WriteResult
    {
        bool ok = true;
        QString error; // why not, for a sentence shown to the user
    };
    // Replaces the file at path with data as a whole, or leaves it untouched and says why.
    using FileWriter = std::function<WriteResult(const QString &path, const QByteArray &data)>;

    static constexpr std::chrono::milliseconds kQuietPeriod {1000};

    // Where the program keeps its preferences: preferences.json in
    // QStandardPaths::AppConfigLocation.
    static QString defaultFilePath();

    explicit Preferences(QString filePath, QObject *parent = nullptr);
    // quietPeriod: how long after the last change the file is written; writer: how it is
    // written (writeFileAtomically when empty).
    Preferences(QString filePath, std::chrono::milliseconds quietPeriod, FileWriter writer = {},
        QObject *parent = nullptr);
    // Writes pending changes.
    ~Preferences() override;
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
    // Removals are written at once: the one removal in use takes a secret out of the file,
    // which should not linger there for the quiet period.
    void remove(const QString &key);
    // Removes every key, written at once (tests start from a clean slate).
    void clear();

    // Writes pending changes now, on the calling thread, after any write under way. True when
    // nothing is left unwritten.
    bool flush();
    bool hasUnsavedChanges() const;

    // Writes pending changes, then re-reads the file (tests, and callers that know another
    // process wrote it). Changes that cannot be written are kept instead of the file's content.
    void reload();

    // The checked atomic write used by default: every byte written and synced to the disk
    // before the new file takes the old one's name.
    static WriteResult writeFileAtomically(const QString &path, const QByteArray &data);

signals:
    // One sentence for the user, e.g. that settings cannot be saved. When nothing is connected
    // it goes to standard output.
    void notice(const QString &text);

private:
    // What one write gave: whether nothing is left unwritten, and the sentence to say, if any.
    struct Outcome
    {
        bool ok = true;
        QString notice;
    };

    void load();
    void store(const QString &key, const QJsonValue &value);
    void scheduleWrite();
    void writeInBackground();
    void backgroundWriteDone(const QString &notice);
    Outcome writeLatest(); // with m_writeMutex held
    void say(const QString &text);

    QString m_path;
    FileWriter m_writer;
    QTimer *m_quietTimer = nullptr;
    QMutex m_writeMutex; // held for the whole of a write: one at a time
    QThreadPool m_writePool; // runs the write after the quiet period
    bool m_writing = false; // a background write is under way (GUI thread only)
    bool m_writeAgain = false; // the quiet period ended during it (GUI thread only)
    mutable QMutex m_mutex; // guards what follows
    QJsonObject m_values;
    std::atomic<bool> m_watchingQuit = false; // flush() is connected to aboutToQuit
    quint64 m_changes = 0; // counts changes to m_values
    quint64 m_written = 0; // the count m_values had when the file last took them
    bool m_failureSaid = false; // the last write failed and the user was told
    bool m_readOnly = false; // the file exists but could not be read
    QString m_readError; // why, when m_readOnly
};
