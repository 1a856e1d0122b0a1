#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "common/money.h"

namespace client {

// The shift handover without widgets: the statements, the figures and the voucher's texts.

// The cashier's figures as the window shows them and the handover books them.
struct ShiftFigures {
    common::Money xj;       // cash kept: xj − zhl of the documents
    common::Money yinlian;  // UnionPay
    common::Money chzh;     // stored value
    common::Money yhq;      // coupon
    common::Money jck;      // limited-count uses
    common::Money xsk;      // limited-time amount
    common::Money qd;       // signed
    // 营业款总额: cash, UnionPay and coupon only.
    common::Money total() const { return xj + yinlian + yhq; }
};

// The last row of t_sale_hz when the window opened: the handover covers the cashier's open
// documents up to it, so a sale posted meanwhile goes to the next shift.
QString LastDocumentRowSql();
// The cashier's open documents up to `lastId`, summed in cents (0 over no rows).
QString ShiftFiguresSql(const QString& czy, qint64 lastId);
// The previous handover on this computer (its xfje is "前班交接：").
QString PreviousHandoverSql(const QString& computer);
// The earlier handovers up to `until`: of the branch, or every branch for "admin".
QString HandoverHistorySql(const QDateTime& until, const QString& branch, bool admin);

struct HandoverArgs {
    QString czy, gsbh;
    ShiftFigures figures;
    common::Money sjje;  // handed in
    common::Money xfje;  // left for the next shift
    QString sbrq;        // shift start
    QString computer;
    qint64 lastId = 0;
};
// "exec p_save_jbgl ..." in the order cash, stored value, UnionPay, coupon, counts, limited-time,
// signed, total, handed in, left for next, then the shift start, the computer and the last row.
QString HandoverSql(const HandoverArgs& args);

// The voucher's 13 labels ("交班票据" the title) and values (the title's value empty).
QStringList HandoverVoucherLabels();
QStringList HandoverVoucherValues(const common::Money& previous, const ShiftFigures& figures,
                                  const common::Money& handedIn, const common::Money& leftOver,
                                  const QString& operatorName);

}  // namespace client
