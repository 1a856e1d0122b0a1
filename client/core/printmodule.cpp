/*
 * Loads print modules as shared libraries and calls their entries, and builds the C views of rows
 * and columns those entries read. A module's QLibrary stays in a process-wide cache, keyed by
 * path, until a call to it fails. PrintTable and PrintColumns keep UTF-8 copies of every text, so
 * the char pointers they hand out stay valid while the object lives.
 */
#include "client/core/printmodule.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLibrary>
#include <QTableView>

#include <memory>

#include "common/dataset.h"
#include "common/dialogs.h"

namespace client {

namespace {

QString& ModuleDir()
{
    static QString dir;
    return dir;
}

// Modules loaded so far, by path; they stay loaded until a call fails.
QHash<QString, std::shared_ptr<QLibrary>>& Loaded()
{
    static QHash<QString, std::shared_ptr<QLibrary>> libraries;
    return libraries;
}

}  // namespace

void SetPrintModuleDir(const QString& dir)
{
    ModuleDir() = dir;
}

QString PrintModuleDir()
{
    if (!ModuleDir().isEmpty()) return ModuleDir();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dll"));
}

PrintCallResult CallPrintEntry(const QString& module, const char* entry, VmPrintHeader* header, uint32_t size,
                               QWidget* parent)
{
    const QString path = QDir(PrintModuleDir()).filePath(module + QStringLiteral(".so"));
    // operator[] inserts an empty pointer for a new path, which the next line fills. Later calls
    // reuse the same QLibrary.
    std::shared_ptr<QLibrary>& library = Loaded()[path];
    if (!library) library = std::make_shared<QLibrary>(path);
    if (!library->isLoaded() && !library->load()) {
        // A module that fails to load is dropped from the cache, so the next call tries to load it
        // afresh.
        Loaded().remove(path);
        return PrintCallResult::Missing;
    }
    const auto function = reinterpret_cast<VmPrintEntry>(library->resolve(entry));
    if (!function) return PrintCallResult::Missing;
    // The header is filled just before the call. `size` carries the size of the caller's whole
    // structure, not just the header, and `error` starts empty.
    header->size = size;
    header->version = VMPRINT_API_VERSION;
    header->parent = parent;
    header->error[0] = '\0';
    if (function(header) == VMPRINT_OK) return PrintCallResult::Done;
    common::Dialogs::message(QStringLiteral("运行该模块缺少必要的文件，请重新安装"));
    // Unloading and removing together force a fresh load on the next call to this module.
    library->unload();
    Loaded().remove(path);
    return PrintCallResult::Failed;
}

PrintTable::PrintTable(const QStringList& fields, const QList<QStringList>& rows)
{
    fill(fields, rows);
}

PrintTable PrintTable::fromDataSet(const common::DataSet& dataSet)
{
    // A paged list is read from the server page by page: the window's own set does not grow.
    QList<QStringList> rows;
    dataSet.scan([&rows](const common::DataSet& page, int r) {
        QStringList row;
        for (int c = 0; c < page.fieldCount(); ++c) row << page.text(r, c);
        rows << row;
        return true;
    });
    return PrintTable(dataSet.fieldNames(), rows);
}

void PrintTable::fill(const QStringList& fields, const QList<QStringList>& rows)
{
    // Reserves one text per field name plus one per cell: 3 fields and 4 rows give 3 × 5 = 15.
    m_texts.reserve(size_t(fields.size() * (rows.size() + 1)));
    const auto keep = [this](const QString& text) {
        m_texts.push_back(text.toUtf8());
        return m_texts.back().constData();
    };
    for (const QString& f : fields) m_names.push_back(keep(f));
    for (const QStringList& row : rows)
        for (int c = 0; c < fields.size(); ++c) m_values.push_back(keep(row.value(c)));
    // Values are row-major: cell (r, c) sits at index r × field count + c.
    m_table = VmPrintTable{int32_t(fields.size()), m_names.data(), int32_t(rows.size()), m_values.data()};
}

PrintColumns::PrintColumns(const QTableView& view, const common::DataSet& dataSet, const QSet<QString>& sumFields)
{
    const QAbstractItemModel* model = view.model();
    const int count = model ? model->columnCount() : 0;
    m_texts.reserve(size_t(count) * 2);
    // In the order the grid shows its columns; a DataSetModel has one column per field.
    const QHeaderView* header = view.horizontalHeader();
    for (int visual = 0; visual < count; ++visual) {
        // logicalIndex turns the display position into the model column, so columns come out in
        // the order shown even after the user has moved them.
        const int c = header->logicalIndex(visual);
        const common::FieldDef field = dataSet.field(c);
        m_texts.push_back(model->headerData(c, Qt::Horizontal).toString().toUtf8());
        const char* caption = m_texts.back().constData();
        m_texts.push_back(field.name.toUtf8());
        // Date and date-time columns count as text, like plain text. Numbers, flags and binary
        // columns do not.
        const bool text = field.type == common::FieldType::Text || field.type == common::FieldType::Date ||
                          field.type == common::FieldType::DateTime;
        m_columns.push_back(VmPrintColumn{view.isColumnHidden(c) ? 0 : 1, view.columnWidth(c), caption,
                                          m_texts.back().constData(), sumFields.contains(field.name) ? 1 : 0,
                                          text ? 1 : 0});
    }
}

}  // namespace client
