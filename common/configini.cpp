/*
 * Reads and writes key=value lines of the [Set] section of one ini file. Each call re-reads the
 * whole file through readLines, so nothing is cached between value and setValue. setValue changes
 * only the line of its key, or inserts one, and writes the file back through QSaveFile, so every
 * other line keeps its text and order.
 */
#include "common/configini.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace common {
namespace {

// The section name is compared without regard to case, so "[SET]" and "[set]" both match it.
const QString kSection = QStringLiteral("set");

// The section name of a "[name]" line, or a null string for other lines.
QString sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    // A header needs at least the two brackets. Inner blanks are dropped, so "[ Set ]" names the
    // section Set.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

bool isComment(const QString& t)
{
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

}  // namespace

ConfigIni::ConfigIni(QString path) : m_path(std::move(path)) {}

ConfigIni ConfigIni::besideProgram()
{
    return ConfigIni(QCoreApplication::applicationDirPath() + QStringLiteral("/Config.ini"));
}

bool ConfigIni::exists() const
{
    return QFileInfo::exists(m_path);
}

QStringList ConfigIni::readLines() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    // Windows line ends are made plain, so the trimming and splitting below see one form.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file that ends with a newline would otherwise give a last empty line, and each rewrite
    // would add a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString ConfigIni::value(const QString& key) const
{
    bool inSection = false;
    for (const QString& line : readLines()) {
        const QString section = sectionOf(line);
        if (!section.isNull()) {
            // Each header switches the state, so lines after a later header of another section are
            // ignored until a Set header returns.
            inSection = section.compare(kSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const QString t = line.trimmed();
        if (!inSection || isComment(t)) continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // eq > 0 skips lines that start with "=". The first matching key in the section wins. The
        // value is trimmed, so "Tls = 1 " reads as "1".
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return t.mid(eq + 1).trimmed();
    }
    return {};
}

bool ConfigIni::setValue(const QString& key, const QString& value)
{
    QStringList lines = readLines();
    const QString entry = key + QLatin1Char('=') + value;
    // sectionEnd ends up just after the last non-blank line seen in a Set section, which is where
    // a new key is inserted.
    qsizetype sectionEnd = -1;  // index after the last line of the section
    bool inSection = false;
    bool written = false;
    for (qsizetype i = 0; i < lines.size() && !written; ++i) {
        const QString section = sectionOf(lines[i]);
        if (!section.isNull()) {
            inSection = section.compare(kSection, Qt::CaseInsensitive) == 0;
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        const QString t = lines[i].trimmed();
        if (!t.isEmpty()) sectionEnd = i + 1;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // Comment lines are never replaced, so ";Tls=0" stays as it is while a real "Tls=" line is
        // written.
        if (!isComment(t) && eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // The line is replaced by "key=value" as given, which drops the original spacing and
            // the original spelling of the key.
            lines[i] = entry;
            written = true;
        }
    }
    if (!written) {
        // When the file has no Set section, a "[Set]" header is appended at the end, and the entry
        // goes right after it.
        if (sectionEnd < 0) {
            lines << QStringLiteral("[Set]");
            sectionEnd = lines.size();
        }
        // An entry inserted after the section's last non-blank line keeps any blank lines that
        // separate it from the next section below the new entry.
        lines.insert(sectionEnd, entry);
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Lines are joined with plain newlines and end with one newline, so a file read with CRLF is
    // written back with LF.
    f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return f.commit();
}

}  // namespace common
