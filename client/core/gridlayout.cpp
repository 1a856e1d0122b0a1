/*
 * Saves and restores a QTableView's column widths, and optionally the order and titles of its
 * columns, under one settings group per grid key. Entries are numbered by shown (visual) position.
 * Saving walks the header in visual order. Loading rebuilds that order position by position: it
 * first moves the stored field into slot i, then sizes or hides whatever column now sits there.
 * Field names come from the common::DataSetModel behind the grid. With another model the field
 * lookups come back empty, so only widths are restored and titles go through the model's header
 * data.
 */
#include "client/core/gridlayout.h"

#include <QHeaderView>
#include <QTableView>

#include "client/core/localkeys.h"
#include "common/dataset.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/localsettings.h"

namespace client {
namespace {

QString valueName(const char* prefix, int column)
{
    // The prefix is followed by the decimal position with no separator, so a prefix "w" and column
    // 3 give "w3".
    return QString::fromLatin1(prefix) + QString::number(column);
}

// A text value; an INI file hands back a text holding commas as a list.
QString readText(const QSettings& settings, const QString& name)
{
    const QVariant v = settings.value(name);
    // An INI-format QSettings splits a value containing commas into a string list, so it is
    // rejoined with commas to restore the text that was written.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

common::DataSetModel* dataSetModel(QTableView* grid)
{
    return qobject_cast<common::DataSetModel*>(grid->model());
}

QString fieldNameOf(QTableView* grid, int logical)
{
    const auto* model = dataSetModel(grid);
    // The name is empty when the model is not a DataSetModel or has no data set; save then writes
    // an empty field name.
    if (!model || !model->dataSet()) return QString();
    return model->dataSet()->field(logical).name;
}

int logicalOfField(QTableView* grid, const QString& fieldName)
{
    const auto* model = dataSetModel(grid);
    // A result of -1 means the field was not found, and load then skips the move and the title for
    // that position.
    if (!model || !model->dataSet() || fieldName.isEmpty()) return -1;
    return model->dataSet()->fieldIndex(fieldName);
}

void setCaption(QTableView* grid, int logical, const QString& caption)
{
    if (auto* model = dataSetModel(grid)) {
        // The DataSetModel keys captions by field name, not by section number.
        model->setCaption(fieldNameOf(grid, logical), caption);
    } else if (grid->model()) {
        grid->model()->setHeaderData(logical, Qt::Horizontal, caption);
    }
}

void save(const QString& gridKey, QTableView* grid, bool withNames)
{
    auto settings = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
    settings->beginGroup(gridKey);
    const QHeaderView* header = grid->horizontalHeader();
    for (int i = 0; i < header->count(); ++i) {
        const int logical = header->logicalIndex(i);
        // A hidden column is written with width 0, which load reads back as hidden.
        const int width = header->isSectionHidden(logical) ? 0 : header->sectionSize(logical);
        // i is the visual position and logical is the column shown there, so the stored entries
        // follow the on-screen order.
        settings->setValue(valueName(localkeys::kGridColumnWidth, i), QString::number(width));
        if (!withNames) continue;
        settings->setValue(valueName(localkeys::kGridColumnField, i), fieldNameOf(grid, logical));
        settings->setValue(valueName(localkeys::kGridColumnCaption, i),
                           grid->model()->headerData(logical, Qt::Horizontal).toString());
    }
    settings->endGroup();
    settings->sync();
    common::Dialogs::message(QStringLiteral("设置成功！"), QStringLiteral("提示"), common::DialogIcon::Warning);
}

void load(const QString& gridKey, QTableView* grid, bool withNames)
{
    auto settings = common::OpenSettingsKey(QString::fromLatin1(common::kKeyTarnwell));
    settings->beginGroup(gridKey);
    // An empty group means the key was never saved, and the grid is left untouched.
    if (settings->childKeys().isEmpty()) return;  // never saved
    QHeaderView* header = grid->horizontalHeader();
    for (int i = 0; i < header->count(); ++i) {
        bool ok = false;
        const int width = readText(*settings, valueName(localkeys::kGridColumnWidth, i)).trimmed().toInt(&ok);
        // A missing, non-numeric or negative width skips position i entirely, including its field
        // and title. A layout saved with fewer columns therefore leaves the extra columns alone.
        if (!ok || width < 0) continue;
        if (withNames) {
            const int logical = logicalOfField(grid, readText(*settings, valueName(localkeys::kGridColumnField, i)));
            if (logical >= 0) {
                // Moves the stored field's column from wherever it is shown now into position i;
                // earlier positions were settled in earlier passes. For example, with B,A,C stored
                // over a grid showing A,B,C, pass 0 moves B to 0 (giving B,A,C) and pass 1 finds A
                // already at 1.
                header->moveSection(header->visualIndex(logical), i);
                const QString captionName = valueName(localkeys::kGridColumnCaption, i);
                // The title changes only when one was stored, so a width-only save keeps the
                // grid's own captions.
                if (settings->contains(captionName)) setCaption(grid, logical, readText(*settings, captionName));
            }
        }
        // The column is looked up after the move, so the width applies to the column now at
        // position i.
        const int logical = header->logicalIndex(i);
        // A width of 0 hides the column. Any other width also reshows a column that an earlier
        // layout had hidden.
        if (width == 0) {
            header->hideSection(logical);
        } else {
            header->showSection(logical);
            header->resizeSection(logical, width);
        }
    }
    settings->endGroup();
}

}  // namespace

void SaveGridWidths(const QString& gridKey, QTableView* grid)
{
    save(gridKey, grid, false);
}

void SaveGridLayout(const QString& gridKey, QTableView* grid)
{
    save(gridKey, grid, true);
}

void LoadGridWidths(const QString& gridKey, QTableView* grid)
{
    load(gridKey, grid, false);
}

void LoadGridLayout(const QString& gridKey, QTableView* grid)
{
    load(gridKey, grid, true);
}

}  // namespace client
