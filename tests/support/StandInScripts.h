#pragma once

#include "core/RunScript.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A scripts folder of the test's own with an empty send_debug.rb in it, and, when given one, a
// stand-in "ruby" interpreter (a shell script) found through PATH the way "/usr/bin/env ruby"
// finds the real one; path() is the folder to hand to what runs the script. PATH is restored
// when it goes, also when a check failed on the way.
class StandInScripts
{
public:
    enum class Path {
        first, // the folder goes first on PATH
        only, // the folder is all of PATH: no interpreter anywhere unless the stand-in is one
    };

    explicit StandInScripts(const QByteArray &interpreter = {}, Path path = Path::first)
        : m_oldPath(qgetenv("PATH"))
    {
        m_valid = m_dir.isValid() && write("send_debug.rb", {});
        if (!interpreter.isEmpty()) {
            m_valid = m_valid && write("ruby", interpreter);
            m_valid = m_valid
                && QFile::setPermissions(
                    m_dir.filePath("ruby"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH",
            path == Path::only ? m_dir.path().toUtf8() : m_dir.path().toUtf8() + ":" + m_oldPath);
    }
    StandInScripts(const StandInScripts &) = delete;
    StandInScripts &operator=(const StandInScripts &) = delete;
    ~StandInScripts() { qputenv("PATH", m_oldPath); }

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    bool write(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    bool m_valid = false;
};
