#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "common/dataset.h"

namespace client {

class DataGrid;

// One title or footer line as the grid holds it.
struct PrintLine {
    QString mch;
    QString gsbh;  // footers only
};

// The statement that posts a title (footer false) or footer line: an insert for a new line
// (no old key), else an update of the line found by its old key (text, kind and, for footers,
// branch). Nothing for a line without text.
std::optional<QString> PrintLineSql(bool footer, const PrintLine& line, const std::optional<PrintLine>& old);
// The condition that finds a stored line.
QString PrintLineCondition(bool footer, const PrintLine& line);
// Updates of a detail column (width, printed) or a tail item (order, printed) by its key;
// nothing for a row without key or with a number that is not a whole number.
std::optional<QString> PrintColumnSql(const QString& zd, const QString& wd, bool print);
std::optional<QString> PrintTailSql(const QString& zd, const QString& xh, bool print);

// The receipt layout grids of the settings window: titles, footers (per branch), detail
// columns and tail items. A row is posted when the grid moves to another row or postAll() runs.
class ReceiptLayout : public QWidget {
    Q_OBJECT
public:
    enum Kind { Titles, Footers, Details, Tail };

    explicit ReceiptLayout(QWidget* parent = nullptr);

    // Reads the four lists.
    void load();
    common::DataSet& rows(Kind kind) { return m_rows[kind]; }
    DataGrid* grid(Kind kind) const { return m_grids[kind]; }

    // Posts the row at `row` of a grid: checks a footer's branch ("分支机构不存在！"), then
    // inserts or updates it. Abandons on a refusal or a failing command.
    void postRow(Kind kind, int row);
    // Deletes the title or footer at `row` after confirmation; true when it was deleted.
    bool deleteRow(Kind kind, int row);

protected:
    // Enter in the title and footer grids moves on and appends a line after the last; leaving a
    // grid posts its current row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(Kind kind, const QString& caption);
    void showMenu(Kind kind, const QPoint& pos);

    common::DataSet m_rows[4];
    DataGrid* m_grids[4] = {};
    bool m_loading = false;
};

}  // namespace client
