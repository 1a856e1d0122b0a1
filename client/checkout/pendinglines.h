#pragma once

#include <QString>

#include "client/checkout/salecalc.h"
#include "common/money.h"

namespace common {
class DataSet;
}

namespace client {

struct CardContext;

// The pending sale lines of a counter window on the server (t_sale_mx_tmp). Every statement names
// the operator, the window kind and, for one line, its number, so the checkout and the quick
// channel never touch each other's lines, nor one operator another's. A line is written (and its
// count reserved) by one server call before a window shows it.

// Window kinds (t_sale_mx_tmp.bs).
inline constexpr int kCheckoutWindow = 0;
inline constexpr int kQuickChannelWindow = 1;

// A new line as the window composes it.
struct NewSaleLine {
    LineKind kind = LineKind::Normal;
    QString bh;   // goods code
    QString mch;  // goods name
    common::Money dj;
    common::Money sl;
    common::Money zhl = 1;
    common::Money je;
    QString bzh;  // the remark as stored
    QString xsy;
    QString xsymch;
};

// --- The statements (values quoted or canonical; nothing spliced raw)

QString PendingLinesSql(const QString& czy, int bs);
QString DeletePostedLinesSql(const QString& czy, int bs);
QString AddLineSql(const QString& czy, int bs, const QString& gsbh, const CardContext& card, const NewSaleLine& line);
QString DeleteLineSql(const QString& czy, int bs, int id);
QString VoidLinesSql(const QString& czy, int bs);
QString ReserveCountsSql(const QString& card);
QString RepriceLineSql(const QString& czy, int bs, int id, common::Money dj, common::Money zhl, common::Money je);

// --- Running them (messages shown, then the action abandoned, on failure)

// Reads the operator's pending lines of the window into `lines`.
void LoadPendingLines(const QString& czy, int bs, common::DataSet& lines);
// Removes the lines that a posting marked (jzh 1).
void DeletePostedLines(const QString& czy, int bs);
// Writes a line and reserves its count; its number on the server. Failing: "网络异常操作失败！";
// refused by the server: "保存失败".
int AddPendingLine(const QString& czy, int bs, const QString& gsbh, const CardContext& card, const NewSaleLine& line);
// Removes one line and releases its reservation. Failing or refused: "删除：" + name + "失败".
void DeletePendingLine(const QString& czy, int bs, int id, const QString& name);
// Removes every pending line of the window. Failing: "网络异常操作失败！".
void VoidPendingLines(const QString& czy, int bs);
// Sets the card's reserved counts to what its pending lines hold. Failing: "网络异常操作失败！".
void ReserveCardCounts(const QString& card);

}  // namespace client
