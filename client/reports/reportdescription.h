#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace client {

// A report of the report frame, given as data: the frame turns it into a window with the
// toolbar, the conditions, the grid with sums, print, export and, for summaries, a chart.
//
// SQL texts may name values in braces; the frame puts each in quoted (or, for the "...and"
// forms, as a whole clause) before sending:
//   {today}       today "yyyy-mm-dd"             {ownbranch}  the operator's branch
//   {operator}    the operator's code
//   {start} {end} the condition window's period in the report's period format
//   {startdate} {enddate}  the period's dates "yyyy-mm-dd"
//   {branch}      the chosen branch code; for "所有" the report's allBranches text
//   {branchand}   " and gsbh='<code>'", or nothing for "所有"
//   {operation} {operationand}   the chosen operation, and " and flag='<operation>'"
//   {cardno} {memberno} {membername}   the consumption summary's edits
//   {enddayend}   the period's last day "yyyy-mm-dd 23:59:59" (columns holding a day or a time)
//   {rowbranch} {rowcode}   a detail's row: its gsbh and bh (see detailSql)
struct ReportColumn {
    QString caption;  // "group|sub" for a two-level caption
    QString field;
    int width = 80;
    bool sum = false;  // the footer shows the column's sum
};

// The small condition windows; None for reports queried through the universal query; Month for
// the monthly summary's own month and branch lists on the toolbar.
enum class ConditionKind { None, Chzh, Qxj, Czjl, Khlx, Spml, Month };

struct ReportDescription {
    QString caption;        // menu caption
    QString windowCaption;  // when it differs from the menu caption
    QString className;      // the window's objectName, and the key of its grid layout and print settings

    // Universal-query route: base select + " " + condition + suffix.
    QString baseSelect;
    QString suffix;              // e.g. " group by bh", after the condition and its additions
    int queryMode = 0;           // the universal query's mode
    bool branchRight = false;    // the branch restriction spares holders of "查询其它分支机构"
    bool restrictBranch = true;  // conditions without "gsbh" are limited to the operator's branch
    // And whenever the operator may not query other branches (neither admin nor holder of
    // "查询其它分支机构"), even a condition naming a branch is limited to the own one.
    bool strictBranch = false;
    QString alwaysCondition;     // e.g. "sl>0", added to every condition

    // Condition-window route: the whole select or procedure call.
    ConditionKind conditionWindow = ConditionKind::None;
    QString conditionSql;
    QString periodFormat = QStringLiteral("yyyy-MM-dd HH:mm");
    QString allBranches = QStringLiteral("所有");  // {branch} for "所有"

    // Opening: a default query, asking at the first activation, nothing, or the condition
    // window's statement over the default period of today 00:00 to now (the operator's branch
    // unless they may choose, then all).
    enum class Opening { DefaultQuery, Ask, Nothing, TodayPeriod } opening = Opening::DefaultQuery;
    QString defaultSql;  // the whole select of the default query

    QList<ReportColumn> columns;
    // Columns that depend on the database, made when the window is created and appended to
    // `columns` (the card-sale commission's three columns per card type).
    std::function<QList<ReportColumn>()> columnsOnCreation;
    // The member-name column, hidden for operators without the right "会员姓名".
    QString memberNameField;
    // The print header shows the period (rq_Label).
    bool printPeriod = false;
    // A chart page: labels and values of the result.
    QString chartLabelField;
    QString chartValueField;
    // The "异店消费" box: sale branch gsbh against the card's branch cardjg.
    bool otherBranchBox = false;
    // The chart from a statement of its own (filled in like conditionSql) instead of the result,
    // and the choice of its value column ("按数量" -> sl, ...).
    QString chartSql;
    QList<QPair<QString, QString>> chartValueChoices;
    // A detail grid below the result (the commissions): double-clicking a result row lists
    // detailSql for it, "明细全部" lists detailAllSql; "打印" prints the grid that has the focus.
    QString detailSql;
    QString detailAllSql;
    QList<ReportColumn> detailColumns;

    QString title() const { return windowCaption.isEmpty() ? caption : windowCaption; }
    bool hasChart() const { return !chartLabelField.isEmpty() && !chartValueField.isEmpty(); }
    bool hasDetail() const { return !detailColumns.isEmpty(); }
};

// The values a condition window gives.
struct ReportPeriod {
    QDateTime start;
    QDateTime end;
    QString branch;  // a code, or empty for "所有"
    QString operation;
    QString cardNo, memberNo, memberName;
};

}  // namespace client
