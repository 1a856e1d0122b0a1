#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

#include "common/dataset.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace client {

class DataGrid;

// What the lookup window lists, by mode.
enum LookupMode {
    kLookupMembers = 1,
    kLookupGoods = 2,
    kLookupCards = 3,     // cards not cancelled
    kLookupAllCards = 4,  // every card
    kLookupSuppliers = 5,
    kLookupStockGoods = 6,  // sellable goods with this branch's stock
    kLookupStaff = 7,
    kLookupDocuments = 8,  // today's sales documents
};

struct LookupColumn {
    QString caption;
    QString field;
    int width = 80;
};

// A column an operator sees only with a right ("会员姓名" …).
struct LookupPrivacy {
    QString right;
    QString field;
};

// The statement that lists a mode's rows when the window is shown.
QString LookupStatement(int mode, const QString& branch, const QDate& today);
// The statement of a search for `text` (which holds no single quote).
QString LookupSearchStatement(int mode, const QString& text);
QList<LookupColumn> LookupColumns(int mode);
// How a mode's list fetches as it is shown: its key, and the order it opens in.
common::PageOptions LookupPageOptions(int mode);
QList<LookupPrivacy> LookupPrivacyRules(int mode);

// The one lookup window "信息": lists the rows of a mode, narrows them by a search, and closes
// accepted with its data set on the chosen row (PageDown, double click or "确定(PgDn)"); Esc,
// "取消(Esc)", the title's close button or a right click on the title cancel.
class TForm_help : public QDialog {
    Q_OBJECT
public:
    explicit TForm_help(QWidget* parent = nullptr);

    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }

    // The listed rows; after an accepted close, positioned on the chosen row.
    common::DataSet& rows() { return m_rows; }
    DataGrid* grid() const { return m_grid; }
    QLineEdit* searchField() const { return m_search; }

    // Lists the mode's rows and applies the column rights (done when the window is shown).
    void load();
    // Runs the search for the search field's text.
    void search();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyColumns();
    void openList(const QString& sql);

    int m_mode = kLookupMembers;
    bool m_loaded = false;
    common::DataSet m_rows;
    QLineEdit* m_search;
    DataGrid* m_grid;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace client
