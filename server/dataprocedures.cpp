#include "server/dataprocedures.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>

#include "common/datetext.h"
#include "common/gbk.h"
#include "common/money.h"
#include "server/backup.h"
#include "server/database.h"
#include "server/ledgeraudit.h"
#include "server/procedures.h"
#include "server/resultset.h"

namespace server {
namespace {

using common::FieldType;

// The day's backup before anything is deleted; the procedure stops when it cannot be written.
// The backup reads the last committed state, which the procedure's own transaction has not
// changed yet.
void BackupFirst(Database& db, const ExecCall& call)
{
    if (call.backupFile.isEmpty()) throw ProcedureRefused("数据备份失败：没有备份位置，没有删除任何数据");
    QString why;
    if (!db.backup(call.backupFile, &why))
        throw ProcedureRefused(QStringLiteral("数据备份失败（%1），没有删除任何数据").arg(why).toStdString());
}

bool Flag(const ExecCall& call, int index)
{
    const qint64 v = IntArg(call, index);
    if (v != 0 && v != 1) throw ProcedureRefused("flag argument must be 1 or 0");
    return v == 1;
}

// A period from two date arguments, both days included: [from, the day after `to`). Only a
// period that is `used` must not end before it starts.
struct Period {
    QString from, until;
};
Period PeriodArg(const ExecCall& call, int index, bool used)
{
    const auto from = common::ParseDateText(Arg(call, index).trimmed());
    const auto to = common::ParseDateText(Arg(call, index + 1).trimmed());
    if (!from || !to) throw ProcedureRefused("date argument expected (yyyy-MM-dd)");
    if (used && *to < *from) throw ProcedureRefused("the period ends before it starts");
    return {common::DateText(*from), common::DateText(to->addDays(1))};
}

// Keeps each balance's difference from its rows (none, when the ledger holds) while `change`
// deletes rows that moved it: what the deleted rows had moved becomes part of the balance's
// opening figure (a card's qcye, qcdzye, qcjf, qcljjf; a branch's opening stock qcsl), so the
// balance itself stays and stays justified.
// The work tables are the connection's temporary ones, named without a schema: SQLite finds
// its temporary tables first, PostgreSQL last (no table of the database has these names).
void KeepOpenings(Database& db, const std::function<void()>& change)
{
    static const QHash<QString, QString> opening{{QStringLiteral("ye"), QStringLiteral("qcye")},
                                                 {QStringLiteral("dzye"), QStringLiteral("qcdzye")},
                                                 {QStringLiteral("jf"), QStringLiteral("qcjf")},
                                                 {QStringLiteral("ljjf"), QStringLiteral("qcljjf")},
                                                 {QStringLiteral("kc"), QStringLiteral("qcsl")}};
    auto snapshot = [&](const QString& table) {
        db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        db.run(
            QStringLiteral("CREATE TEMP TABLE %1 (lx TEXT, bh TEXT, spbh TEXT, d INTEGER, PRIMARY KEY (lx, bh, spbh))")
                .arg(table));
        for (const LedgerSection& s : LedgerSections())
            if (opening.contains(s.kind))
                db.run(QStringLiteral("INSERT INTO %1 SELECT '%2', bh, spbh, zhye - mxye FROM (%3)")
                           .arg(table, s.kind, s.sql));
    };
    snapshot(QStringLiteral("vm_keep_before"));
    change();
    snapshot(QStringLiteral("vm_keep_after"));
    db.run(QStringLiteral("DROP TABLE IF EXISTS vm_keep_delta"));
    // A balance whose rows all went has no row after: its difference is then what it holds.
    db.run(QStringLiteral(
        "CREATE TEMP TABLE vm_keep_delta AS SELECT b.lx AS lx, b.bh AS bh, b.spbh AS spbh, "
        "ifnull(a.d, 0) - b.d AS d FROM vm_keep_before b LEFT JOIN vm_keep_after a "
        "ON a.lx = b.lx AND a.bh = b.bh AND a.spbh = b.spbh WHERE ifnull(a.d, 0) <> b.d "
        "UNION ALL SELECT a.lx, a.bh, a.spbh, a.d FROM vm_keep_after a WHERE a.d <> 0 AND NOT EXISTS "
        "(SELECT 1 FROM vm_keep_before b WHERE b.lx = a.lx AND b.bh = a.bh AND b.spbh = a.spbh)"));
    db.run(QStringLiteral("CREATE INDEX ix_vm_keep_delta ON vm_keep_delta (lx, bh, spbh)"));
    for (auto it = opening.cbegin(); it != opening.cend(); ++it) {
        if (it.key() == QLatin1String("kc")) continue;
        db.run(QStringLiteral("UPDATE s_card SET %2 = (round(%2 * 100) + (SELECT d FROM vm_keep_delta "
                              "WHERE lx = '%1' AND bh = s_card.bh)) / 100.0 "
                              "WHERE bh IN (SELECT bh FROM vm_keep_delta WHERE lx = '%1')")
                   .arg(it.key(), it.value()));
    }
    // Stock: the audit names the branch `bh` and the goods `spbh`.
    db.run(QStringLiteral(
        "INSERT OR IGNORE INTO t_jxc_spye (bh, gsbh) SELECT spbh, bh FROM vm_keep_delta WHERE lx = 'kc'"));
    db.run(
        QStringLiteral("UPDATE t_jxc_spye SET qcsl = (round(qcsl * 100) + (SELECT d FROM vm_keep_delta "
                       "WHERE lx = 'kc' AND bh = t_jxc_spye.gsbh AND spbh = t_jxc_spye.bh)) / 100.0 "
                       "WHERE EXISTS (SELECT 1 FROM vm_keep_delta WHERE lx = 'kc' AND bh = t_jxc_spye.gsbh "
                       "AND spbh = t_jxc_spye.bh)"));
    for (const char* t : {"vm_keep_before", "vm_keep_after", "vm_keep_delta"})
        db.run(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
}

// Business documents (sales, recharges, manual points, wallet gifts, gift exchanges, cash
// withdrawals, the card log) of a period, or of all time when `period` is null. Kept: package
// purchases (they carry entitlements still in force) and sales holding limited-count uses that
// a package balance still counts. Run inside KeepOpenings.
void DeleteBusinessData(Database& db, const Period* period)
{
    const QVariantList params = period ? QVariantList{period->from, period->until} : QVariantList{};
    auto in = [&](const QString& column) {
        return period ? QStringLiteral("%1 >= ?1 AND %1 < ?2").arg(column) : QStringLiteral("1");
    };
    {
        db.run(QStringLiteral("DROP TABLE IF EXISTS vm_del_dh"));
        db.run(QStringLiteral("CREATE TEMP TABLE vm_del_dh AS SELECT dh FROM t_sale_hz h WHERE %1 AND NOT EXISTS "
                              "(SELECT 1 FROM t_sale_mx m JOIN t_spxc x ON x.bh = m.cardbh AND x.spbh = m.bh "
                              "WHERE m.dh = h.dh AND m.flag = 1 AND m.rowid > x.qsxs)")
                   .arg(in(QStringLiteral("h.rq"))),
               params);
        db.run(QStringLiteral("DELETE FROM t_sale_mx WHERE dh IN (SELECT dh FROM vm_del_dh)"));
        db.run(QStringLiteral("DELETE FROM t_sale_hz WHERE dh IN (SELECT dh FROM vm_del_dh)"));
        db.run(QStringLiteral("DROP TABLE vm_del_dh"));
        db.run(QStringLiteral("DELETE FROM t_dzqb_sp WHERE dzqbid IN (SELECT id FROM t_dzqb WHERE %1)")
                   .arg(in(QStringLiteral("rq"))),
               params);
        for (const char* table : {"t_chzh", "t_jjf", "t_dzqb", "t_th_lp", "T_Card_qxj", "t_card_jl"})
            db.run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(QLatin1String(table), in(QStringLiteral("rq"))),
                   params);
    }
}

// Every card with every row its balances follow from (and every sale or exchange made with a
// card), so nothing is left that the ledger would count for a card of the same number later.
void ClearCards(Database& db)
{
    db.run(
        QStringLiteral("DELETE FROM t_sale_mx WHERE dh IN (SELECT dh FROM t_sale_hz WHERE ifnull(cardbh, '') <> '' "
                       "OR ifnull(jljsr, '') <> '')"));
    db.run(QStringLiteral("DELETE FROM t_sale_hz WHERE ifnull(cardbh, '') <> '' OR ifnull(jljsr, '') <> ''"));
    for (const char* table : {"t_sale_mx_tmp", "t_chzh", "t_jjf", "t_dzqb_sp", "t_dzqb_sp_tmp", "t_dzqb", "t_spxc_mx",
                              "t_spxc", "t_spxs", "T_Card_qxj", "t_card_bf", "t_card_jl", "t_th_lp", "t_th_lp_tmp"})
        db.run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    // Sales returns that took points back from a card (their stock goes into the opening stock).
    db.run(QStringLiteral("DELETE FROM t_jxc_xsthd WHERE ifnull(cardbh, '') <> ''"));
    db.run(QStringLiteral("UPDATE s_card SET ye = 0, dzye = 0, jf = 0, ljjf = 0"));
    db.run(QStringLiteral("DELETE FROM s_card"));
}

// Takes off the points each card earned in the period (manual points added, recharge points,
// sale points and introducer rewards dated in it), at most what it holds, as one manual points
// row per card dated now.
void ResetPeriodPoints(Database& db, const Period& p, const QString& czy)
{
    const QString earned = QStringLiteral(
        "ifnull((SELECT sum(jf) FROM t_jjf WHERE bh = c.bh AND jf > 0 AND rq >= ?1 AND rq < ?2), 0)"
        " + ifnull((SELECT sum(jf) FROM t_chzh WHERE bh = c.bh AND rq >= ?1 AND rq < ?2), 0)"
        " + ifnull((SELECT sum(jf) FROM t_sale_hz WHERE cardbh = c.bh AND rq >= ?1 AND rq < ?2), 0)"
        " + ifnull((SELECT sum(jljf) FROM t_sale_hz WHERE jljsr = c.bh AND rq >= ?1 AND rq < ?2), 0)");
    db.run(QStringLiteral(
               "INSERT INTO t_jjf (bh, jf, gsbh, czy, rq) SELECT bh, -take, gsbh, ?3, ?4 FROM "
               "(SELECT c.bh AS bh, c.gsbh AS gsbh, round(min(c.jf, %1), 2) AS take FROM s_card c WHERE c.jf > 0) "
               "WHERE take > 0")
               .arg(earned),
           {p.from, p.until, czy, common::NowText()});
}

}  // namespace

QString p_del_Data(Database& db, const ExecCall& call)
{
    const bool all = Flag(call, 0), period = Flag(call, 1), allBusiness = Flag(call, 2), shifts = Flag(call, 3),
               points = Flag(call, 4), accumulated = Flag(call, 5);
    const Period business = PeriodArg(call, 6, period && !all && !allBusiness), shift = PeriodArg(call, 8, shifts),
                 pointsPeriod = PeriodArg(call, 10, points);
    if (!(all || period || allBusiness || shifts || points)) return QStringLiteral("1");
    BackupFirst(db, call);

    // Every balance that stays keeps its figure: opening figures take what deleted rows moved.
    KeepOpenings(db, [&] {
        if (points) {
            ResetPeriodPoints(db, pointsPeriod, call.caller.isEmpty() ? QStringLiteral("admin") : call.caller);
            // Accumulated points start again from 0; the opening figure takes what they held.
            if (accumulated)
                db.run(QStringLiteral(
                    "UPDATE s_card SET qcljjf = (round(qcljjf * 100) - round(ljjf * 100)) / 100.0, ljjf = 0 "
                    "WHERE ljjf <> 0"));
        }
        if (shifts)
            db.run(QStringLiteral("DELETE FROM t_jbgl WHERE begrq >= ?1 AND begrq < ?2"), {shift.from, shift.until});
        if (all) {
            ClearCards(db);
            for (const char* table : {"t_sale_mx", "t_sale_hz", "t_jbgl", "t_dxfs", "s_hy_ren"})
                db.run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        } else if (allBusiness) {
            DeleteBusinessData(db, nullptr);
        } else if (period) {
            DeleteBusinessData(db, &business);
        }
    });
    return QStringLiteral("1");
}

namespace {

struct ImportColumn {
    QString name;
    common::FieldDef shape;
    bool notNull = false;
};

// A date cell: "yyyy-MM-dd", "yyyy/M/d", with or without a time, or a spreadsheet day number
// (days since 1899-12-30, a fraction being the time of day).
std::optional<QDateTime> DateCell(const QString& text)
{
    if (auto dt = common::ParseDateTimeText(text)) return dt;
    QString t = text;
    t.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    for (const char* format : {"yyyy-M-d", "yyyy-M-d H:m:s", "yyyy-M-d H:m"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid()) return dt;
    }
    bool ok = false;
    const double serial = text.toDouble(&ok);
    if (ok && serial >= 1 && serial < 2958466) {
        const qint64 days = qint64(serial);
        const qint64 seconds = qRound64((serial - double(days)) * 86400.0);
        return QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0)).addSecs(seconds);
    }
    return std::nullopt;
}

// The value a cell stores in its column; a refusal names what is wrong with it.
QVariant CellValue(const ImportColumn& col, const QString& cell, bool* skip)
{
    const QString t = cell.trimmed();
    *skip = false;
    if (col.shape.type == FieldType::Text) {
        if (col.shape.size > 0 && common::GbkLength(t) > col.shape.size)
            throw ProcedureRefused(
                QStringLiteral("“%1”超过 %2 个字节").arg(col.name).arg(col.shape.size).toStdString());
        return t;
    }
    if (t.isEmpty()) {
        // An empty cell leaves a column with a default to it.
        *skip = col.notNull;
        return {};
    }
    switch (col.shape.type) {
        case FieldType::Integer:
        case FieldType::Boolean: {
            const auto n = common::Money::parse(t);
            if (!n || n->units() % common::Money::kOne != 0)
                throw ProcedureRefused(QStringLiteral("“%1”的值“%2”不是整数").arg(col.name, t).toStdString());
            return n->units() / common::Money::kOne;
        }
        case FieldType::Decimal:
        case FieldType::Float: {
            const auto n = common::Money::parse(t);
            if (!n) throw ProcedureRefused(QStringLiteral("“%1”的值“%2”不是数字").arg(col.name, t).toStdString());
            return n->toDouble();
        }
        case FieldType::Date:
        case FieldType::DateTime: {
            const auto dt = DateCell(t);
            if (!dt) throw ProcedureRefused(QStringLiteral("“%1”的值“%2”不是日期").arg(col.name, t).toStdString());
            if (col.shape.type == FieldType::Date || dt->time() == QTime(0, 0)) return common::DateText(dt->date());
            return common::DateTimeText(*dt);
        }
        default:
            *skip = true;
            return {};
    }
}

// The list window whose right lets an operator other than admin import into a table.
QString ImportRight(const QString& table)
{
    if (table == QLatin1String("s_hy_ren")) return QStringLiteral("会员档案");
    if (table == QLatin1String("s_card")) return QStringLiteral("会  员  卡");
    return {};
}

}  // namespace

QString p_dr_data(Database& db, const ExecCall& call)
{
    const QString table = Arg(call, 0).trimmed().toLower();
    const QString right = ImportRight(table);
    if (right.isEmpty()) throw ProcedureRefused("only s_hy_ren and s_card take imports");
    if (!call.caller.isEmpty() && call.caller != QLatin1String("admin") &&
        db.scalar(QStringLiteral("SELECT count(*) FROM s_czy_qx WHERE bh = ?1 AND mch = ?2"), {call.caller, right})
                .toLongLong() == 0)
        throw ProcedureRefused(QStringLiteral("没有权限导入：需要 admin 或权限“%1”").arg(right).toStdString());
    const bool reimport = Flag(call, 1);
    const QString branch = Arg(call, 2).trimmed();
    const qint64 fieldCount = IntArg(call, 3);
    if (fieldCount < 1 || 4 + fieldCount > call.args.size()) throw ProcedureRefused("field list expected");
    const qint64 cellCount = call.args.size() - 4 - fieldCount;
    if (cellCount % fieldCount != 0) throw ProcedureRefused("cells do not fill whole rows");

    // The table's columns by lower-case name. Never taken from a sheet: the password digest, the
    // reference flag, the card's opening figures (the database sets them from the balances) and,
    // for members, the branch (the importing operator's).
    QHash<QString, ImportColumn> byName;
    for (const ColumnInfo& col : db.tableColumns(table))
        byName.insert(col.name.toLower(), {col.name, FieldOfDeclaredType(col.name, col.type), col.notNull && col.hasDefault});
    QStringList excluded{QStringLiteral("mm"), QStringLiteral("used")};
    if (table == QLatin1String("s_card"))
        excluded << QStringLiteral("qcye") << QStringLiteral("qcdzye") << QStringLiteral("qcjf")
                 << QStringLiteral("qcljjf");
    if (table == QLatin1String("s_hy_ren")) excluded << QStringLiteral("gsbh");
    QList<int> fieldIndex;  // sheet column (0-based) of each written column
    QList<ImportColumn> columns;
    for (int i = 0; i < fieldCount; ++i) {
        const QString key = Arg(call, 4 + i).trimmed().toLower();
        const auto it = byName.constFind(key);
        if (it == byName.constEnd() || excluded.contains(key)) continue;
        excluded << key;  // a field named twice is written once
        fieldIndex << i;
        columns << *it;
    }
    if (columns.isEmpty()) throw ProcedureRefused("no field of the table to import");

    if (reimport) {
        BackupFirst(db, call);
        if (table == QLatin1String("s_card"))
            KeepOpenings(db, [&] { ClearCards(db); });
        else
            db.run(QStringLiteral("DELETE FROM s_hy_ren"));
    }

    const qint64 rows = cellCount / fieldCount;
    for (qint64 r = 0; r < rows; ++r) {
        const int sheetRow = int(r) + 2;
        QStringList names, marks;
        QVariantList values;
        try {
            for (int k = 0; k < columns.size(); ++k) {
                bool skip = false;
                const QVariant v =
                    CellValue(columns[k], Arg(call, int(4 + fieldCount + r * fieldCount + fieldIndex[k])), &skip);
                if (skip) continue;
                names << QLatin1Char('"') + columns[k].name + QLatin1Char('"');
                values << v;
                marks << QStringLiteral("?%1").arg(values.size());
            }
            if (table == QLatin1String("s_hy_ren")) {
                names << QStringLiteral("gsbh");
                values << branch;
                marks << QStringLiteral("?%1").arg(values.size());
            }
            db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   values);
        } catch (const ProcedureRefused& e) {
            throw ProcedureRefused(
                QStringLiteral("第%1行：%2").arg(sheetRow).arg(QString::fromUtf8(e.what())).toStdString());
        } catch (const DbError& e) {
            throw ProcedureRefused(QStringLiteral("第%1行：%2").arg(sheetRow).arg(e.message()).toStdString());
        }
    }
    return QStringLiteral("1");
}

}  // namespace server
