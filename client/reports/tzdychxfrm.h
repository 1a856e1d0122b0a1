#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "client/core/remotecommands.h"
#include "client/reports/universalquery.h"

class QComboBox;
class QPushButton;
class QTableWidget;

namespace client {

// The universal query "自定义查询": an operator composes a condition over the table of a mode
// from its field catalogue, saves it under a set name for everybody, and hands the where clause
// to the caller (empty, or beginning with " where ").
class Tzdychxfrm : public QDialog {
    Q_OBJECT
public:
    Tzdychxfrm(int mode, QWidget* parent = nullptr);

    // The condition after OK.
    QString conditionText() const { return m_condition; }
    QString table() const { return m_table; }

    QComboBox* setNameBox() const { return m_setName; }
    QTableWidget* grid() const { return m_grid; }
    QPushButton* okButton() const { return m_ok; }

    // The grid's columns, in order.
    enum Column { Zkh, Zdmch, Tj, Zhi, Ykh, Gxmch, ColumnCount };

    // Adds an empty line at the end ("(" and ")" set); refused without a set name.
    void newLine();
    // Deletes the current line from the grid and from the saved set.
    void deleteLine();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void loadSet(const QString& name);
    void checkSetName();
    void deleteSet();
    void resetValues();
    void confirm();
    ConditionLine lineAt(int row) const;
    void showLine(int row, const ConditionLine& line);
    // Stores the line of `row`; on a refusal shows its message, puts the cursor on the column
    // and abandons.
    void storeLine(int row);
    const QueryField* fieldOf(const QString& displayName) const;
    friend class ConditionValueDelegate;

    int m_mode;
    QString m_table;
    QString m_condition;
    bool m_opened = false;
    bool m_loading = false;
    QList<QueryField> m_catalogue;
    QList<CatalogueColumn> m_columns;
    QComboBox* m_setName;
    QTableWidget* m_grid;
    QPushButton* m_ok;
};

// Runs the universal query of `mode` over `parent`; the where clause after OK, nothing after
// cancel.
std::optional<QString> AskCondition(int mode, QWidget* parent);

}  // namespace client
