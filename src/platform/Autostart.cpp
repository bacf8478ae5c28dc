/*
 * Manages the XDG autostart entry. Enabling writes a fresh [Desktop Entry] group whose Exec runs
 * the current executable, disabling deletes the file, and isEnabled reads Hidden and
 * X-GNOME-Autostart-enabled. An Exec value carries two layers: Exec quoting (quotes, backslashes
 * and doubled percent signs) under the file's string escapes. Reading undoes them in reverse,
 * first unescapeString and then splitExec. migrateIfNeeded parses an existing entry line by line
 * so that only its Exec line changes when the program it names is gone.
 */
#include "platform/Autostart.h"

#include "LanterlyConfig.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Matched against trimmed lines in readEntry and written as the first line by setEnabled.
const QString kGroup = QStringLiteral("[Desktop Entry]");

// Characters that an Exec argument must not carry unquoted, and, within quotes, the ones that
// take a backslash (Desktop Entry Specification, "The Exec key").
bool isReserved(QChar c)
{
    // This test applies only to an unquoted program: any of these characters makes splitExec give
    // up.
    return QStringLiteral(" \t\n\"'\\><~|&;$*?#()`").contains(c);
}
bool needsBackslashInQuotes(QChar c)
{
    // These are the characters execValue prefixes with a backslash and splitExec unprefixes.
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// The file's own string escapes, applied on top of the Exec quoting.
QString escapeString(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        // Example: the Exec text "/a\"b" becomes "/a\\"b" in the file; spaces are written as they
        // are.
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapeString(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end is kept as it is.
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == 's')
            out += ' ';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else
            out += QString(c) + next;
    }
    return out;
}

// The program of an Exec command line (file escapes already undone) and what follows it.
struct ExecParts
{
    QString program; // empty when the command line cannot be read
    QString rest;
};

ExecParts splitExec(const QString &commandLine)
{
    const QString exec = commandLine.trimmed();
    QString program;
    qsizetype i = 0;
    if (exec.startsWith('"')) {
        // Inside quotes, a backslash before one of the four special characters is dropped; any
        // other backslash stays. Example: "/opt/a \"b\"" --x gives the program /opt/a "b" and the
        // rest " --x".
        for (i = 1; i < exec.size() && exec.at(i) != '"'; ++i) {
            if (exec.at(i) == '\\' && i + 1 < exec.size() && needsBackslashInQuotes(exec.at(i + 1)))
                ++i;
            program += exec.at(i);
        }
        if (i >= exec.size())
            return {}; // no closing quote
        // Steps past the closing quote, so that the rest begins after it.
        ++i;
    } else {
        // An unquoted program ends at the first space or tab.
        for (; i < exec.size() && exec.at(i) != ' ' && exec.at(i) != '\t'; ++i) {
            if (isReserved(exec.at(i)))
                return {}; // reserved characters must be quoted
            program += exec.at(i);
        }
    }
    // The rest keeps its leading whitespace and its own quoting; only the program has its doubled
    // percent signs undone.
    return {program.replace(QStringLiteral("%%"), QStringLiteral("%")), exec.mid(i)};
}

struct Entry
{
    // The file's text is kept, so that migrateIfNeeded can replace one line and write every other
    // line back unchanged.
    QStringList lines;
    // Key to value (as written) within the [Desktop Entry] group, and the line of each key.
    QHash<QString, QString> values;
    QHash<QString, qsizetype> lineOf;
};

bool readEntry(const QString &path, Entry &entry)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    entry.lines = QString::fromUtf8(file.readAll()).split('\n');
    // Dropping the empty piece after the final newline stops a rewrite, which adds its own '\n',
    // from growing a blank line each time.
    if (!entry.lines.isEmpty() && entry.lines.last().isEmpty())
        entry.lines.removeLast();
    bool inGroup = false;
    for (qsizetype i = 0; i < entry.lines.size(); ++i) {
        const QString line = entry.lines.at(i).trimmed();
        if (line.startsWith('[')) {
            // Any other group header ends the entry group, and keys under it are ignored.
            inGroup = line == kGroup;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // eq <= 0 skips lines that have no '=' or an empty key.
        if (!inGroup || line.startsWith('#') || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // With duplicate keys, the first one wins, both for its value and for its line.
        if (!entry.values.contains(key)) {
            entry.values.insert(key, line.mid(eq + 1).trimmed());
            entry.lineOf.insert(key, i);
        }
    }
    return true;
}

bool writeFile(const QString &path, const QString &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the target only on commit, so a failed write leaves the old entry in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        consoleLine(QStringLiteral("Autostart: cannot write ") + path + QStringLiteral(": ")
            + file.errorString());
        return false;
    }
    file.write(content.toUtf8());
    if (!file.commit()) {
        consoleLine(QStringLiteral("Autostart: cannot write ") + path + QStringLiteral(": ")
            + file.errorString());
        return false;
    }
    return true;
}

bool programExists(const QString &program)
{
    if (program.isEmpty())
        return false;
    // A relative name is looked up on PATH; findExecutable gives an empty string when it finds
    // nothing.
    const QString path
        = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace

Autostart::Autostart()
    : Autostart(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart/"
            + LANTERLY_APP_ID + ".desktop",
        QCoreApplication::applicationFilePath())
{
}

Autostart::Autostart(QString entryPath, QString executablePath)
    : m_entryPath(std::move(entryPath))
    , m_executable(std::move(executablePath))
{
}

QString Autostart::execValue(const QString &program)
{
    // Example: /opt/50% off/app becomes "/opt/50%% off/app".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (needsBackslashInQuotes(c))
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // A literal percent sign is doubled so that it is not taken for a field code.
    quoted.replace('%', QStringLiteral("%%"));
    return escapeString(quoted);
}

QString Autostart::programOfExec(const QString &value)
{
    return splitExec(unescapeString(value)).program;
}

bool Autostart::isEnabled() const
{
    Entry entry;
    if (!readEntry(m_entryPath, entry))
        return false;
    // A missing key reads as an empty string and passes both tests; only the exact values "true"
    // and "false" switch the entry off.
    return entry.values.value("Hidden") != "true"
        && entry.values.value("X-GNOME-Autostart-enabled") != "false";
}

bool Autostart::setEnabled(bool enabled)
{
    if (!enabled) {
        // A file that does not exist counts as already disabled.
        if (!QFileInfo::exists(m_entryPath) || QFile::remove(m_entryPath))
            return true;
        consoleLine(QStringLiteral("Autostart: cannot remove ") + m_entryPath);
        return false;
    }
    const QString content = kGroup
        + "\n"
          "Type=Application\n"
          "Version=1.0\n"
          "Name=Lanterly\n"
          "Exec="
        + execValue(m_executable)
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
    return writeFile(m_entryPath, content);
}

bool Autostart::migrateIfNeeded()
{
    Entry entry;
    if (!readEntry(m_entryPath, entry) || !isEnabled())
        return false;
    // An entry without an Exec key is written again from scratch, so its other lines are lost.
    if (!entry.lineOf.contains("Exec"))
        return setEnabled(true); // no program at all: the entry is rebuilt
    const ExecParts exec = splitExec(unescapeString(entry.values.value("Exec")));
    // An unreadable Exec gives an empty program, which programExists rejects, so such an entry is
    // rewritten.
    if (programExists(exec.program))
        return false;
    // Arguments someone added after the program stay, as do all other lines.
    entry.lines[entry.lineOf.value("Exec")] = "Exec=" + execValue(m_executable)
        + (exec.program.isEmpty() ? QString() : escapeString(exec.rest));
    if (!writeFile(m_entryPath, entry.lines.join('\n') + '\n'))
        return false;
    consoleLine(QStringLiteral("Autostart: the login entry now starts ") + m_executable);
    return true;
}
