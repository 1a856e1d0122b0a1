#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// An .xlsx whose first sheet holds `rows` (row 1 first): texts as shared strings, except texts
// starting with "=" which go inline (without the "="), and numbers as number cells. The sheet
// named first in the workbook is stored as sheet2.xml, so the reader must follow the
// relationships; a decoy sheet1.xml holds other data.
bool WriteXlsx(const QString& path, const QList<QStringList>& rows);

}  // namespace testsupport
