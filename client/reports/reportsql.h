#pragma once

#include <QDate>
#include <QString>

#include "client/reports/reportdescription.h"

namespace client {

// Who queries, as the texts of a report need it.
struct ReportSession {
    QString operatorCode;
    QString branch;
    bool mayQueryOtherBranches = false;  // admin, or holds "查询其它分支机构"
    QDate today;
};

// The universal query's condition ("" or " where ...") restricted for the report: without
// "gsbh" it is limited to the operator's branch (unless the report spares holders of the right
// and the operator holds it), and the report's permanent condition is added. Whatever is added
// stands beside the operator's condition in brackets, so an "or" in it cannot escape:
// " where (a or b) and gsbh='01'".
QString RestrictCondition(const ReportDescription& report, const QString& condition, const ReportSession& session);
// base select + " " + restricted condition + suffix.
QString UniversalQuerySql(const ReportDescription& report, const QString& condition, const ReportSession& session);
// A report text with its brace names filled in (see ReportDescription).
QString ExpandReportSql(const QString& text, const ReportDescription& report, const ReportSession& session,
                        const ReportPeriod& period = {});
// A detail statement for a result row: {rowbranch} and {rowcode} are its gsbh and bh.
QString ExpandDetailSql(const QString& text, const ReportDescription& report, const ReportSession& session,
                        const ReportPeriod& period, const QString& rowBranch, const QString& rowCode);
// The monthly summary's condition: months of the current year up to `month` ("yyyy-mm"; none for
// "全部"), and a branch: the chosen one, or for others than admin their own when none is chosen.
// Empty, or " where ..." (the branch joins the months with "and", or stands alone after "where").
QString MonthlyCondition(const QString& month, const QString& chosenBranch, const ReportSession& session);
// The month list: the months of the year of `today` from its month down to January, then "全部".
QStringList MonthChoices(const QDate& today);
// The default period: today 00:00 to now; the operator's branch unless they may choose (all).
ReportPeriod TodayPeriod(const ReportSession& session, const QDateTime& now);

// The period label: "日期：" + start + "～" + end.
QString PeriodLabel(const ReportPeriod& period, const QString& format);

}  // namespace client
