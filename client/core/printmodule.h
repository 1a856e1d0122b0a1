#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <vector>

#include "printmod/printapi.h"

class QTableView;
class QWidget;

namespace common {
class DataSet;
}

namespace client {

// How a print module call ended.
enum class PrintCallResult {
    Done,     // the entry ran
    Missing,  // the module or the entry was not found: nothing printed, nothing said
    Failed,   // the entry failed: the module message was shown and the module unloaded
};

// The folder of the print modules: "dll" beside the program unless set (tests set it).
void SetPrintModuleDir(const QString& dir);
QString PrintModuleDir();

// Loads dll/<module>.so by path (it stays loaded for later calls), looks up `entry` and calls it
// with `call`, whose header this fills in (size, version, parent). A failure status shows
// "运行该模块缺少必要的文件，请重新安装" through the dialog service and unloads the module;
// the module's reason stays in call->header.error.
template <typename Call>
PrintCallResult CallPrintModule(const QString& module, const char* entry, Call* call, QWidget* parent = nullptr);

PrintCallResult CallPrintEntry(const QString& module, const char* entry, VmPrintHeader* header, uint32_t size,
                               QWidget* parent);

template <typename Call>
PrintCallResult CallPrintModule(const QString& module, const char* entry, Call* call, QWidget* parent)
{
    if constexpr (std::is_same_v<Call, VmPrintHeader>)
        return CallPrintEntry(module, entry, call, uint32_t(sizeof(Call)), parent);
    else
        return CallPrintEntry(module, entry, &call->header, uint32_t(sizeof(Call)), parent);
}

// Rows as the print modules take them; owns the texts the VmPrintTable points at, so it must
// outlive the call.
class PrintTable {
public:
    PrintTable() = default;
    PrintTable(const QStringList& fields, const QList<QStringList>& rows);
    // Every field and row of a data set (of a paged one, the whole set), as its display texts, in
    // its current order.
    static PrintTable fromDataSet(const common::DataSet& dataSet);

    const VmPrintTable* table() const { return &m_table; }

    PrintTable(const PrintTable&) = delete;
    PrintTable& operator=(const PrintTable&) = delete;
    PrintTable(PrintTable&&) = default;
    PrintTable& operator=(PrintTable&&) = default;

private:
    void fill(const QStringList& fields, const QList<QStringList>& rows);

    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_names;
    std::vector<const char*> m_values;
    VmPrintTable m_table{0, nullptr, 0, nullptr};
};

// A grid's columns in display order as the print modules take them: visibility and width from the view,
// captions from its model's header, field names and text flags from the data set; `sumFields`
// are the fields whose footer shows a sum.
class PrintColumns {
public:
    PrintColumns(const QTableView& view, const common::DataSet& dataSet, const QSet<QString>& sumFields);

    const VmPrintColumn* columns() const { return m_columns.data(); }
    int count() const { return int(m_columns.size()); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<VmPrintColumn> m_columns;
};

}  // namespace client
