#pragma once

#include <QDialog>
#include <QSet>
#include <QString>

#include "client/core/gridactions.h"
#include "client/stock/stockkinds.h"
#include "common/dataset.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace client {

class DataGrid;
class Sheet;

// The stock document window: a header (number, date, party, handler, remark, maker) over a grid
// of goods lines, one document at a time. Browsed (state 0 "浏览"), added (1 "增加") or edited
// (2 "修改"); the lines live in the operator's work rows t_jxc_tmp while the document is edited
// and the kind's save procedure books them. The five windows differ only by their
// StockDocumentKind.
class TForm_stockdoc : public QDialog {
    Q_OBJECT
public:
    TForm_stockdoc(const StockDocumentKind& kind, QWidget* parent = nullptr);

    const StockDocumentKind& kind() const { return m_kind; }
    int state() const { return m_state; }
    QString status() const;
    common::DataSet& headers() { return m_headers; }
    common::DataSet& lines() { return m_lines; }
    DataGrid* grid() const { return m_grid; }
    QComboBox* partyList() const { return m_party; }
    QComboBox* handlerList() const { return m_handler; }
    QDateEdit* dateEdit() const { return m_date; }
    QLineEdit* numberEdit() const { return m_number; }
    QLineEdit* remarkEdit() const { return m_remark; }
    QAction* action(const QString& objectName) const;

    // The opening steps; done when the window is first shown.
    void load();
    // The toolbar's actions.
    void add();
    void edit();
    void save();
    void print(GridOutput output);
    void importLines();
    void deleteDocument();
    void browse(int step);  // -2 first, -1 previous, 1 next, 2 last
    void appendLine();
    void insertLine();  // a new line before the current one
    void deleteLine();
    void chooseGoods();        // the goods lookup for the current line (Ctrl+Enter)
    void chooseSale();         // the sales-document lookup (sales return)

    // Lines from a sheet: rows from 2 while column 1 holds a goods code; column 2 the price, column 3
    // the quantity. With `again` the document's lines go first (their work rows too).
    void importSheet(const Sheet& sheet, bool again);
    // Stores every line changed on screen (the checks of a line, then its work row).
    void storeChangedLines();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QAction* makeAction(const char* name, const QString& text, const QKeySequence& key, void (TForm_stockdoc::*slot)());
    void setState(int state);
    void showHeader();
    void loadLines(const QString& number);
    void reloadHeaders(const QString& number);
    void cellChanged(int row, const QString& field);
    void fillGoods(const QString& code);
    void numberLine(qint64 id = 0);
    qint64 lineId(int row) const;
    bool storeLine(qint64 id);  // checks line `id`, then writes its work row; abandons when refused
    void setLine(const QString& field, const QVariant& value);
    QString partyCode() const;
    QString handlerCode() const;
    void selectByCode(QComboBox* list, const QString& code);

    const StockDocumentKind& m_kind;
    common::DataSet m_headers;
    common::DataSet m_lines;
    int m_state = 0;
    bool m_loaded = false;
    bool m_holdsRight = false;
    bool m_busy = false;  // the window itself is changing the lines
    QString m_branch;     // the document's branch
    qint64 m_lastId = 0;
    QSet<qint64> m_stored;   // lines that have a work row
    QSet<qint64> m_changed;  // lines changed on screen since they were stored

    QLineEdit* m_number = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_party = nullptr;
    QComboBox* m_handler = nullptr;
    QLineEdit* m_remark = nullptr;
    QLabel* m_maker = nullptr;
    QLabel* m_status = nullptr;
    DataGrid* m_grid = nullptr;
};

}  // namespace client
