#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/money.h"

namespace client {

// The five stock documents as one family: each window is the same document window with one of
// these descriptions (docs/stock.md).
struct StockLineColumn {
    QString caption;
    QString field;
    int width = 80;
    bool sum = false;      // the footer sums it
    bool readOnly = false;  // computed by the window
};

struct StockDocumentKind {
    int code = 0;              // the kind in t_jxc_tmp.flag
    QString className;         // TForm_cgsh ... (objectName, print settings and grid layout key)
    QString caption;           // the window's caption and menu entry
    QString printTitle;        // the printed title
    QString headerView;        // v_jxc_cgd ...
    QString lineLoader;        // p_jxc_sub_cgd ...
    QString saveProcedure;     // p_jxc_save_cgd ...
    QString table;             // t_jxc_cgd ...
    QString printedRight;      // the right that lets an operator change a printed document
    enum class Party { Supplier, ReceivingBranch, None } party = Party::None;
    QString partyCaption;      // "供货商：" / "调入分支："
    QString handlerCaption;    // "采购人：" / "经办人："; empty: no handler
    bool priceFromCatalogue = true;  // the goods' purchase price fills the line's price
    bool importLines = true;   // "导入" (not for stocktaking)
    bool footer = true;        // the grid's footer with its sums
    QList<StockLineColumn> columns;  // the grid's columns in order
    QStringList printCells;    // the printed header cells' captions in order
};

const QList<StockDocumentKind>& StockDocumentKinds();
// By kind code 1 to 5; the purchase receipt for anything else.
const StockDocumentKind& StockKind(int code);

// --- The window's rules, as plain functions

// The number an empty new document loads its (no) lines with.
inline constexpr char kNoDocument[] = "AAAAA####AAAAA";

// Whether an operator may edit a document: one not printed always; a printed one only admin or a
// holder of the kind's right.
bool MayEditDocument(bool printed, bool isAdmin, bool holdsRight);

// An edited document keeps its month: `date` must be in the month of `storedDate` ("yyyy-mm-dd").
bool SameMonth(const QDate& date, const QString& storedDate);

// The line's amount: quantity × price, to cents.
common::Money LineAmount(common::Money quantity, common::Money price);

// The save call: "exec p_jxc_save_cgd 1,'001','','2026-12-13','S1','k1','备注','k1'" with the
// arguments the kind takes; texts quoted.
struct StockSaveHeader {
    int state = 1;
    QString branch, number, party, handler, remark, operatorCode;
    QDate date;
};
QString StockSaveCall(const StockDocumentKind& kind, const StockSaveHeader& header);

// The printed header cells: "11单据：N#12供应商：S-甲#13日期：2026-12-13#14经办人：k1-库管#".
QString StockPrintCells(const StockDocumentKind& kind, const QString& number, const QString& party, const QDate& date,
                        const QString& handler);

}  // namespace client
