#pragma once

#include <QString>

// Launch at login: the application's XDG autostart entry, <config>/autostart/<app id>.desktop.
// The entry is ours alone; enabling writes it (atomically), disabling removes it.
class Autostart final
{
public:
    // The running executable's entry in the user's config directory.
    Autostart();
    // An entry at entryPath that starts executablePath (tests).
    Autostart(QString entryPath, QString executablePath);

    QString entryPath() const { return m_entryPath; }

    // True when the entry exists and is not switched off (Hidden, X-GNOME-Autostart-enabled).
    bool isEnabled() const;
    // Writes or removes the entry; false when that failed.
    bool setEnabled(bool enabled);

    // Start-up: an enabled entry whose program no longer exists (the application was moved or
    // reinstalled elsewhere) is pointed at the running executable, keeping the rest of the
    // entry. Any other entry is left as it is. True when the entry was rewritten.
    bool migrateIfNeeded();

    // The Exec value (as written in the file) that runs program without arguments.
    static QString execValue(const QString &program);
    // The program of an Exec value as written in the file; empty when it cannot be read.
    static QString programOfExec(const QString &value);

private:
    QString m_entryPath;
    QString m_executable;
};
