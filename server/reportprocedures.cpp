#include "server/reportprocedures.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include "common/commissioncolumns.h"
#include "server/database.h"
#include "server/procedures.h"
#include "server/resultset.h"

namespace server {
namespace {

// Every statement below binds the same first five parameters:
//   ?1 ?2  the period's first and last day "yyyy-mm-dd" (columns holding a date only)
//   ?3 ?4  the period's start and end as date and time texts (columns holding a time)
//   ?5     the branch code, '' for every branch
// and the report's own ones from ?6 on. Sums are taken in whole cents (every amount is stored
// as whole cents) and turned back into amounts once.
const QString kSaleDocs =
    QStringLiteral("h.rq >= ?1 AND h.rq <= ?2 AND h.xxrq >= ?3 AND h.xxrq <= ?4 AND (?5 = '' OR h.gsbh = ?5)");
QString inPeriod(const char* alias)
{
    return QStringLiteral("%1.rq >= ?3 AND %1.rq <= ?4 AND (?5 = '' OR %1.gsbh = ?5)").arg(QLatin1String(alias));
}

struct Period {
    QString firstDay, lastDay, start, end;
};

// A period bound: a date, or a date and a time with or without seconds. The start keeps what
// was written (a date alone starts at its first minute); the end covers its last minute or day.
QString periodBound(const ExecCall& call, int index, bool end, QString* day)
{
    const QString text = Arg(call, index).trimmed();
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QString f = QString::fromLatin1(format);
        const QDateTime t = QDateTime::fromString(text, f);
        if (!t.isValid()) continue;
        *day = t.date().toString(QStringLiteral("yyyy-MM-dd"));
        if (f.size() == 10) return *day + (end ? QStringLiteral(" 23:59:59") : QStringLiteral(" 00:00"));
        if (f.size() == 16) return text + (end ? QStringLiteral(":59") : QString());
        return text;
    }
    throw DbError(QStringLiteral("查询时间格式不对：%1").arg(text));
}

Period periodOf(const ExecCall& call, int startIndex, int endIndex)
{
    Period p;
    p.start = periodBound(call, startIndex, false, &p.firstDay);
    p.end = periodBound(call, endIndex, true, &p.lastDay);
    return p;
}

QString branchArg(const ExecCall& call, int index)
{
    const QString b = Arg(call, index).trimmed();
    return b == QStringLiteral("所有") ? QString() : b;
}

QVariantList params(const Period& p, const QString& branch, const QVariantList& more = {})
{
    return QVariantList{p.firstDay, p.lastDay, p.start, p.end, branch} + more;
}

QString quoteName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The columns of a table declaration ("bh varchar(20), \"sl普通\" decimal(18,2) NOT NULL ..."):
// each one's name, unquoted, its type, and whether it is NOT NULL.
struct DeclaredColumn {
    QString name, type;
    bool notNull = false;
};
QList<DeclaredColumn> declaredColumns(const QString& columns)
{
    QList<DeclaredColumn> out;
    QStringList parts{QString()};
    int depth = 0;
    bool quoted = false;
    for (const QChar ch : columns) {
        if (ch == QLatin1Char('"')) quoted = !quoted;  // a doubled quote toggles twice
        else if (!quoted && ch == QLatin1Char('(')) ++depth;
        else if (!quoted && ch == QLatin1Char(')')) --depth;
        if (!quoted && depth == 0 && ch == QLatin1Char(',')) parts << QString();
        else parts.last() += ch;
    }
    for (QString part : parts) {
        part = part.trimmed();
        DeclaredColumn c;
        qsizetype end = part.indexOf(QLatin1Char(' '));
        if (part.startsWith(QLatin1Char('"'))) {
            end = 1;
            while (end < part.size()) {
                if (part.at(end) == QLatin1Char('"')) {
                    if (part.mid(end + 1, 1) != QLatin1String("\"")) break;
                    ++end;  // a doubled quote stands for one
                }
                c.name += part.at(end++);
            }
            ++end;
        } else {
            c.name = part.left(end);
        }
        c.type = part.mid(end).trimmed();
        const qsizetype notNull = c.type.indexOf(QLatin1String(" NOT NULL"), 0, Qt::CaseInsensitive);
        c.notNull = notNull >= 0;
        if (c.notNull) c.type.truncate(notNull);
        out << c;
    }
    return out;
}

// A value read by the server as its declared column would answer it.
QCborValue declaredValue(const QVariant& v, const common::FieldDef& f)
{
    if (v.isNull()) return QCborValue(QCborValue::Null);
    switch (f.type) {
    case common::FieldType::Decimal: return StoredMoney(v).toString(f.scale);
    case common::FieldType::Integer: return v.toLongLong();
    case common::FieldType::Float: return v.toDouble();
    case common::FieldType::Boolean: return v.toBool();
    case common::FieldType::Binary: return v.toByteArray();
    default:
        if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }
}

// Fills a TEMP table of this connection (dropped first) and answers its rows: the table's
// declared types type the answer's fields. On PostgreSQL, where a report may run on a standby
// that makes no TEMP table, the rows come straight from the query, typed by the same
// declaration. PostgreSQL infers no type for "?6 = ''" nor for an argument the statement does
// not use: the arguments used are numbered afresh and said to be text, as every one of a report is.
QCborMap answerTable(Database& db, const QString& table, const QString& columns, const QString& fill,
                     const QVariantList& values, const QString& order = QString())
{
    if (db.engine() == Engine::Postgres) {
        static const QRegularExpression parameter(QStringLiteral(R"(\?(\d+))"));
        QString typed;
        QVariantList used;
        QHash<int, int> renumbered;
        qsizetype done = 0;
        for (auto it = parameter.globalMatch(fill); it.hasNext();) {
            const auto m = it.next();
            const int n = m.captured(1).toInt();
            if (!renumbered.contains(n)) {
                used << values.value(n - 1);
                renumbered.insert(n, int(used.size()));
            }
            typed += fill.mid(done, m.capturedStart() - done) +
                     QStringLiteral("CAST(?%1 AS varchar)").arg(renumbered.value(n));
            done = m.capturedEnd();
        }
        typed += fill.mid(done);
        const QList<DeclaredColumn> declared = declaredColumns(columns);
        QList<common::FieldDef> fields;
        QCborArray fieldArray;
        QStringList names;
        for (const DeclaredColumn& c : declared) {
            fields << FieldOfDeclaredType(c.name, c.type);
            fields.last().nullable = !c.notNull;
            fieldArray << common::FieldDefToCbor(fields.last());
            names << quoteName(c.name);
        }
        QCborArray rows;
        const QString sql =
            QStringLiteral("SELECT * FROM (%1) AS r (%2)%3").arg(typed, names.join(QStringLiteral(", ")), order);
        for (const QVariantList& row : db.rows(sql, used)) {
            QCborArray cells;
            for (qsizetype i = 0; i < fields.size(); ++i) cells << declaredValue(row.value(i), fields.at(i));
            rows << cells;
        }
        QCborMap answer;
        answer[QLatin1String("fields")] = fieldArray;
        answer[QLatin1String("rows")] = rows;
        answer[QLatin1String("ok")] = true;
        return answer;
    }
    db.run(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(table));
    db.run(QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(table, columns));
    db.run(QStringLiteral("INSERT INTO temp.%1 ").arg(table) + fill, values);
    return db.query(QStringLiteral("SELECT * FROM temp.%1").arg(table) + order);
}

const QString kCents = QStringLiteral("sum(round(%1 * 100)) / 100.0");
QString cents(const QString& expr)
{
    return QStringLiteral("ifnull(%1, 0)").arg(kCents.arg(expr));
}

// Goods consumption: the lines of the period, optionally of one card, member or member name.
QString xfhzFill()
{
    return QStringLiteral(
               "SELECT m.bh, max(m.mch), ifnull((SELECT t.mch FROM s_goods g JOIN s_goods_type t ON t.bh = g.lbbh "
               "WHERE g.bh = m.bh), ''), %1, %2 FROM t_sale_mx m WHERE %3 AND (?6 = '' OR m.cardbh = ?6) "
               "AND (?7 = '' OR m.hybh = ?7) "
               "AND (?8 = '' OR EXISTS (SELECT 1 FROM s_card k WHERE k.bh = m.cardbh AND k.mch LIKE '%' || ?8 || '%')) "
               "GROUP BY m.bh ORDER BY m.bh")
        .arg(cents(QStringLiteral("m.sl")), cents(QStringLiteral("m.je")), inPeriod("m"));
}

// Cash summary: one row per source and day, summed per day.
QString xjhzbFill(bool withdrawals)
{
    QStringList parts{
        QStringLiteral("SELECT h.rq AS d, round((h.xj - h.zhl) * 100) AS xj, round(h.yinlian * 100) AS yl, "
                       "round(h.yhq * 100) AS yhq, 0 AS chzh, 0 AS qx, 0 AS xc, 0 AS xs FROM t_sale_hz h WHERE ") +
            kSaleDocs,
        QStringLiteral("SELECT substr(c.rq, 1, 10), 0, 0, 0, round(c.je * 100), 0, 0, 0 FROM t_chzh c WHERE ") +
            inPeriod("c") + QStringLiteral(" AND ifnull(c.fkfsh, '') <> '退货充值'"),
        QStringLiteral("SELECT substr(x.rq, 1, 10), 0, 0, 0, 0, 0, round(x.je * 100), 0 FROM t_spxc_mx x WHERE ") +
            inPeriod("x") + QStringLiteral(" AND ifnull(x.fkfsh, '') <> '卡现金'"),
        QStringLiteral("SELECT substr(s.rq, 1, 10), 0, 0, 0, 0, 0, 0, round(s.je * 100) FROM t_spxs s WHERE ") +
            inPeriod("s") + QStringLiteral(" AND ifnull(s.fkfsh, '') <> '卡现金'"),
    };
    if (withdrawals)
        parts << QStringLiteral(
                     "SELECT substr(q.rq, 1, 10), 0, 0, 0, 0, round(q.je * 100), 0, 0 FROM t_card_qxj q "
                     "WHERE ") +
                     inPeriod("q");
    return QStringLiteral(
               "SELECT d, sum(xj) / 100.0, sum(yl) / 100.0, sum(yhq) / 100.0, (sum(xj) + sum(yl) + sum(yhq)) / 100.0, "
               "sum(chzh) / 100.0, sum(qx) / 100.0, sum(xc) / 100.0, sum(xs) / 100.0, "
               "(sum(xj) + sum(yl) + sum(yhq) + sum(chzh) - sum(qx) + sum(xc) + sum(xs)) / 100.0 FROM (%1) AS parts "
               "GROUP BY d ORDER BY d")
        .arg(parts.join(QStringLiteral(" UNION ALL ")));
}

const QString kMember = QStringLiteral("ifnull(m.cardbh, '') <> ''");

QString khlxFill()
{
    return QStringLiteral(
               "SELECT m.bh, max(m.mch), %1, %2, %3, %4, %5, %6 FROM t_sale_mx m WHERE %7 GROUP BY m.bh ORDER BY m.bh")
        .arg(cents(QStringLiteral("m.sl")), cents(QStringLiteral("m.je")),
             cents(QStringLiteral("CASE WHEN %1 THEN m.sl END").arg(kMember)),
             cents(QStringLiteral("CASE WHEN %1 THEN m.je END").arg(kMember)),
             cents(QStringLiteral("CASE WHEN NOT %1 THEN m.sl END").arg(kMember)),
             cents(QStringLiteral("CASE WHEN NOT %1 THEN m.je END").arg(kMember)), inPeriod("m"));
}

QString khlxChartFill()
{
    return QStringLiteral(
               "SELECT k.lx, ifnull(sum(round(m.sl * 100)), 0) / 100.0, ifnull(sum(round(m.je * 100)), 0) / 100.0 "
               "FROM (SELECT 1 AS n, '会员' AS lx UNION ALL SELECT 2, '散客') k LEFT JOIN t_sale_mx m "
               "ON (CASE WHEN %1 THEN 1 ELSE 2 END) = k.n AND %2 GROUP BY k.n, k.lx ORDER BY k.n")
        .arg(kMember, inPeriod("m"));
}

// Goods commission of a line: a rate of its amount (tchflag 1) or an amount per piece.
const QString kLineCommission = QStringLiteral(
    "(SELECT CASE WHEN g.tchflag = 1 THEN round(m.je * g.tch * 100) ELSE round(m.sl * g.tch * 100) END "
    "FROM s_goods g WHERE g.bh = m.bh)");
const QString kSeller = QStringLiteral("ifnull(m.xsy, '') <> ''");

QString tchSpFill()
{
    return QStringLiteral(
               "SELECT m.gsbh, (SELECT mch FROM s_gs WHERE bh = m.gsbh), m.xsy, max(m.xsymch), %1, %2, "
               "ifnull(sum(%3), 0) / 100.0 FROM t_sale_mx m WHERE %4 AND %5 GROUP BY m.gsbh, m.xsy "
               "ORDER BY m.gsbh, m.xsy")
        .arg(cents(QStringLiteral("m.sl")), cents(QStringLiteral("m.je")), kLineCommission, inPeriod("m"), kSeller);
}

QString bSptchFill()
{
    return QStringLiteral(
               "SELECT m.gsbh, (SELECT mch FROM s_gs WHERE bh = m.gsbh), m.xsy, m.xsymch, m.dh, m.rq, m.bh, m.mch, "
               "m.sl, m.je, ifnull(%1, 0) / 100.0 FROM t_sale_mx m WHERE %2 AND %3 AND (?6 = '' OR m.xsy = ?6) "
               "ORDER BY m.gsbh, m.xsy, m.rq, m.dh, m.id")
        .arg(kLineCommission, inPeriod("m"), kSeller);
}

// Cards issued in the period (s_card.rq holds the day, or the day and a time).
const QString kCardsIssued = QStringLiteral("c.rq >= ?1 AND c.rq <= ?2 || ' 23:59:59' AND (?5 = '' OR c.gsbh = ?5)");

bool hasTable(Database& db, const QString& name)
{
    return db.hasTable(name);
}

const QString kAmount = QStringLiteral(" decimal(18,2) NOT NULL DEFAULT 0");

}  // namespace

QCborMap p_xfhz(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    return answerTable(
        db, QStringLiteral("r_xfhz"),
        QStringLiteral("bh varchar(20), mch varchar(50), lbmch varchar(30), sl%1, je%1").arg(kAmount), xfhzFill(),
        params(p, branchArg(call, 3), {Arg(call, 4).trimmed(), Arg(call, 5).trimmed(), Arg(call, 6).trimmed()}));
}

QCborMap p_xjhzb(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    // Withdrawals count once the card services keep them.
    return answerTable(db, QStringLiteral("r_xjhzb"),
                       QStringLiteral("rq varchar(10), xj%1, yinlian%1, yhq%1, ssje%1, chzhje%1, qxje%1, xckje%1, "
                                      "xskje%1, hj%1")
                           .arg(kAmount),
                       xjhzbFill(hasTable(db, QStringLiteral("t_card_qxj"))), params(p, branchArg(call, 3)));
}

QCborMap p_sp_khlx_hz(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    return answerTable(
        db, QStringLiteral("r_khlx"),
        QStringLiteral("bh varchar(20), mch varchar(50), sl%1, je%1, hysl%1, hyje%1, sksl%1, skje%1").arg(kAmount),
        khlxFill(), params(p, branchArg(call, 2)));
}

QCborMap p_sp_khlx_zhz(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    return answerTable(db, QStringLiteral("r_khlx_zhz"), QStringLiteral("lx varchar(10), sl%1, je%1").arg(kAmount),
                       khlxChartFill(), params(p, branchArg(call, 2)));
}

QCborMap p_tch_Card(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    QVariantList values = params(p, branchArg(call, 2));
    // One group of three columns per card type, named after it (quoted); a type whose names would
    // repeat a column (common::CommissionCardTypes) adds none, its cards still count in the total.
    QStringList columns{QStringLiteral("gsbh varchar(36)"), QStringLiteral("gsbhmch varchar(100)"),
                        QStringLiteral("bh varchar(36)"), QStringLiteral("mch varchar(100)")};
    QStringList select{QStringLiteral("c.gsbh"), QStringLiteral("(SELECT mch FROM s_gs WHERE bh = c.gsbh)"),
                       QStringLiteral("c.xsy"), QStringLiteral("(SELECT mch FROM s_czy WHERE bh = c.xsy)")};
    QStringList types;
    QHash<QString, qint64> perCard;
    for (const QVariantList& type :
         db.rows(QStringLiteral("SELECT mch, round(tch * 100) FROM s_card_type ORDER BY mch"))) {
        types << type.at(0).toString();
        perCard.insert(types.last(), type.at(1).toLongLong());
    }
    for (const QString& name : common::CommissionCardTypes(types)) {
        values << name;
        const QString count = QStringLiteral("sum(CASE WHEN c.type = ?%1 THEN 1 ELSE 0 END)").arg(values.size());
        const qint64 cents = perCard.value(name);
        for (const char* prefix : {"sl", "dj", "je"}) columns << quoteName(QLatin1String(prefix) + name) + kAmount;
        select << count << QStringLiteral("%1 / 100.0").arg(cents)
               << QStringLiteral("%1 * %2 / 100.0").arg(count).arg(cents);
    }
    columns << QStringLiteral("je") + kAmount;
    select << QStringLiteral("ifnull(sum(round(t.tch * 100)), 0) / 100.0");
    const QString fill = QStringLiteral(
                             "SELECT %1 FROM s_card c LEFT JOIN s_card_type t ON t.mch = c.type WHERE %2 "
                             "GROUP BY c.gsbh, c.xsy ORDER BY c.gsbh, c.xsy")
                             .arg(select.join(QStringLiteral(", ")), kCardsIssued);
    return answerTable(db, QStringLiteral("tmp_card_tch"), columns.join(QStringLiteral(", ")), fill, values);
}

QCborMap p_tch_sp(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    return answerTable(db, QStringLiteral("r_tch_sp"),
                       QStringLiteral("gsbh varchar(10), gsbhmch varchar(50), bh varchar(20), mch varchar(20), sl%1, "
                                      "je%1, tch%1")
                           .arg(kAmount),
                       tchSpFill(), params(p, branchArg(call, 2)));
}

QCborMap p_b_sptch(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    return answerTable(db, QStringLiteral("r_b_sptch"),
                       QStringLiteral("gsbh varchar(10), gsbhmch varchar(50), bh varchar(20), mch varchar(20), "
                                      "dh varchar(20), rq datetime, spbh varchar(20), spmch varchar(50), sl%1, je%1, "
                                      "tch%1")
                           .arg(kAmount),
                       bSptchFill(), params(p, branchArg(call, 2), {Arg(call, 3).trimmed()}));
}

// Gross margin per goods: the stock goods sold in the period (lines that left the stock, at the
// cost they left at) and the stock goods given out for points in it (no sales amount, their cost
// at the exchange), less the sales returns of the period's days (at the cost they came back at).
QString spmlFill()
{
    return QStringLiteral(
               "SELECT sp.bh, ifnull(g.mch, ''), ifnull((SELECT t.mch FROM s_goods_type t WHERE t.bh = g.lbbh), ''), "
               "ifnull(g.dw, ''), sum(sp.sl) / 100.0, sum(sp.je) / 100.0, sum(sp.cbje) / 100.0, "
               "(sum(sp.je) - sum(sp.cbje)) / 100.0 FROM ("
               "SELECT m.bh AS bh, round(m.sl * 100) AS sl, round(m.je * 100) AS je, round(m.cbj * m.sl * 100) AS cbje "
               "FROM t_sale_mx m WHERE m.kcflag = 1 AND %1 "
               "UNION ALL SELECT x.bh, round(x.sl * 100), 0, round(x.cbj * x.sl * 100) FROM t_th_lp x "
               "WHERE x.kcflag = 1 AND %2 "
               "UNION ALL SELECT r.bh, -round(r.sl * 100), -round(r.je * 100), -round(r.cbj * r.sl * 100) "
               "FROM t_jxc_xsthd r WHERE r.rq >= ?1 AND r.rq <= ?2 AND (?5 = '' OR r.gsbh = ?5)"
               ") sp LEFT JOIN s_goods g ON g.bh = sp.bh GROUP BY sp.bh, g.mch, g.lbbh, g.dw ORDER BY sp.bh")
        .arg(inPeriod("m"), inPeriod("x"));
}

QCborMap p_jxc_spml(Database& db, const ExecCall& call)
{
    const Period p = periodOf(call, 0, 1);
    return answerTable(db, QStringLiteral("r_jxc_spml"),
                       QStringLiteral("bh varchar(20), mch varchar(50), lbmch varchar(30), dw varchar(10), sl%1, je%1, "
                                      "cbje%1, ml%1")
                           .arg(kAmount),
                       spmlFill(), params(p, branchArg(call, 2)));
}

bool IsReportProcedure(const QString& name)
{
    static const QStringList names{QStringLiteral("p_xfhz"),       QStringLiteral("p_xjhzb"),
                                   QStringLiteral("p_sp_khlx_hz"), QStringLiteral("p_sp_khlx_zhz"),
                                   QStringLiteral("p_tch_card"),   QStringLiteral("p_tch_sp"),
                                   QStringLiteral("p_b_sptch"),    QStringLiteral("p_jxc_spml")};
    return names.contains(name.toLower());
}

QList<ReportStatement> ReportProcedureStatements()
{
    return {
        {QStringLiteral("p_xfhz"), xfhzFill()},
        {QStringLiteral("p_xjhzb"), xjhzbFill(false)},
        {QStringLiteral("p_sp_khlx_hz"), khlxFill()},
        {QStringLiteral("p_sp_khlx_zhz"), khlxChartFill()},
        {QStringLiteral("p_tch_Card"),
         QStringLiteral("SELECT c.gsbh, c.xsy, count(*) FROM s_card c LEFT JOIN s_card_type t ON t.mch = c.type "
                        "WHERE %1 GROUP BY c.gsbh, c.xsy")
             .arg(kCardsIssued)},
        {QStringLiteral("p_tch_sp"), tchSpFill()},
        {QStringLiteral("p_b_sptch"), bSptchFill()},
        {QStringLiteral("p_jxc_spml"), spmlFill()},
    };
}

}  // namespace server
