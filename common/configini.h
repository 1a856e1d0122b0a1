#pragma once

#include <QString>
#include <QStringList>

#include "common/export.h"

namespace common {

// A program's Config.ini: plain "key=value" lines under "[Set]". Section and key names
// compare case-insensitively ("[set]" and "[Set]" are one section), other sections and
// lines are kept as they are when a value is written.
class VMCOMMON_EXPORT ConfigIni {
public:
    explicit ConfigIni(QString path);

    // Config.ini in the folder of the running program.
    static ConfigIni besideProgram();

    const QString& path() const { return m_path; }
    bool exists() const;

    // The value of `key` in section `Set`; empty when missing. Blanks around it are dropped.
    QString value(const QString& key) const;
    // Writes one key of section `Set`, creating the file and the section when missing.
    bool setValue(const QString& key, const QString& value);

private:
    QStringList readLines() const;

    QString m_path;
};

}  // namespace common
