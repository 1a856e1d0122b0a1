/*
 * Turns the rows of the universal-query grid into SQL text for the table of a mode.
 * StoreConditionLine checks one edited line against the field catalogue and the table's columns,
 * then fills its derived parts (zdname, zjmflag, jssql, gx and a normalised value).
 * BuildConditionText later joins lines stored this way into " where …". ConditionCheckSql wraps a
 * finished clause so the server can parse it without returning rows. Values reach the text only
 * through common::QuoteSql or as canonical numbers, and names only when they are plain
 * identifiers.
 */
#include "client/reports/universalquery.h"

#include <QDateTime>
#include <QRegularExpression>

#include "client/core/sqlvalues.h"
#include "common/quoting.h"

namespace client {

namespace {

const QString kOpen = QStringLiteral("(");
const QString kClose = QStringLiteral(")");

std::optional<LineRefusal> refuse(const QString& message, const QString& column)
{
    return LineRefusal{message, column};
}

// Matches column names case-insensitively and returns the first match, or null when none matches.
const CatalogueColumn* findColumn(const QList<CatalogueColumn>& columns, const QString& name)
{
    for (const CatalogueColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// A date, or a date and time, as "yyyy-MM-dd HH:mm"; nothing when it reads as neither.
std::optional<QString> dateTimeValue(const QString& text)
{
    const QString t = text.trimmed();
    // The formats are tried in order, so minutes win over seconds; a bare date gives midnight, so
    // "y-M-d" becomes "yyyy-MM-dd 00:00".
    for (const char* format : {"yyyy-M-d H:m", "yyyy-M-d H:m:s", "yyyy-M-d"}) {
        const QDateTime at = QDateTime::fromString(t, QString::fromLatin1(format));
        if (at.isValid()) return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return std::nullopt;
}

bool isFloatType(int xtype)
{
    // float, real, decimal, numeric, money
    return xtype == 62 || xtype == 59 || xtype == 106 || xtype == 108 || xtype == 60;
}

}  // namespace

QString UniversalQueryTable(int mode)
{
    static const QStringList tables{
        QStringLiteral("s_hy_ren"),  QStringLiteral("t_chzh"),      QStringLiteral("s_card"),
        QStringLiteral("t_spxc_mx"), QStringLiteral("t_spxs"),      QStringLiteral("t_sale_hz"),
        QStringLiteral("t_sale_mx"), QStringLiteral("t_th_lp"),     QStringLiteral("s_card"),
        QStringLiteral("T_spxc"),    QStringLiteral("T_spxs"),      QStringLiteral("t_card_qxj"),
        QStringLiteral("s_card"),    QStringLiteral("t_card_ysjl"), QStringLiteral("t_jxc_cgd"),
        QStringLiteral("t_jxc_thd"), QStringLiteral("t_jxc_xsthd"), QStringLiteral("t_jxc_dbd"),
        QStringLiteral("t_jxc_pdd"), QStringLiteral("t_jxc_spye")};
    // Modes count from 1, so mode 1 gives "s_hy_ren" and mode 20 gives "t_jxc_spye"; 0, negatives
    // and anything above 20 give an empty name.
    return mode >= 1 && mode <= tables.size() ? tables.at(mode - 1) : QString();
}

const QStringList& ConditionOperators()
{
    static const QStringList list{QStringLiteral("="),   QStringLiteral("<>"), QStringLiteral(">="),
                                  QStringLiteral("<="),  QStringLiteral(">"),  QStringLiteral("<"),
                                  QStringLiteral("like")};
    return list;
}

const QStringList& ConditionRelations()
{
    static const QStringList list{QStringLiteral("并且"), QStringLiteral("或者")};
    return list;
}

bool IsPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

std::optional<LineRefusal> StoreConditionLine(ConditionLine& line, const QList<QueryField>& catalogue,
                                              const QList<CatalogueColumn>& columns)
{
    // Brackets are trimmed before the checks, so " ( " counts as "(".
    line.zkh = line.zkh.trimmed();
    line.ykh = line.ykh.trimmed();
    // Bracket text other than "(" or ")" is refused first; the two later checks need the brackets
    // to be exactly those or empty.
    if ((!line.zkh.isEmpty() && line.zkh != kOpen) || (!line.ykh.isEmpty() && line.ykh != kClose))
        return refuse(QStringLiteral("“左右”括号必须同时存在"),
                      line.zkh != kOpen ? QStringLiteral("zkh") : QStringLiteral("ykh"));
    if (!line.gxmch.isEmpty() && (line.zkh.isEmpty() || line.ykh.isEmpty()))
        return refuse(QStringLiteral("逻辑关系存在，必须有“左右”括号"),
                      line.zkh.isEmpty() ? QStringLiteral("zkh") : QStringLiteral("ykh"));
    if (line.zkh.isEmpty() != line.ykh.isEmpty())
        return refuse(QStringLiteral("“左右”括号必须同时存在"),
                      line.zkh.isEmpty() ? QStringLiteral("zkh") : QStringLiteral("ykh"));
    if (line.zdmch.trimmed().isEmpty()) return refuse(QStringLiteral("字段不能为空！"), QStringLiteral("zdmch"));
    if (line.tj.isEmpty()) return refuse(QStringLiteral("条件不能为空！"), QStringLiteral("tj"));
    if (line.zhi.isEmpty()) return refuse(QStringLiteral("值不能为空！"), QStringLiteral("zhi"));
    if (!ConditionOperators().contains(line.tj))
        return refuse(QStringLiteral("条件只能从列表中选择"), QStringLiteral("tj"));
    if (!line.gxmch.isEmpty() && !ConditionRelations().contains(line.gxmch))
        return refuse(QStringLiteral("逻辑关系只能从列表中选择"), QStringLiteral("gxmch"));

    const QString shown = line.zdmch.trimmed();
    const QueryField* field = nullptr;
    // The loop does not stop at a match, so when two catalogue rows share a display name, the last
    // one is used.
    for (const QueryField& f : catalogue)
        if (f.mch.trimmed() == shown) field = &f;
    const QString notQueryable = QStringLiteral("字段：") + shown + QStringLiteral("不能用于查询");
    if (!field || !IsPlainIdentifier(field->zd)) return refuse(notQueryable, QStringLiteral("zdmch"));
    const CatalogueColumn* column = findColumn(columns, field->zd);
    if (!column) return refuse(notQueryable, QStringLiteral("zdmch"));

    line.zdname = field->zd;
    line.zjmflag = field->zjmflag;
    line.jssql.clear();
    // For "code-name" fields only the part before the first '-' is kept, e.g. "12-Name" becomes
    // "12". This happens before the type checks, so those checks see only the code.
    if (field->bs) line.zhi = line.zhi.section(QLatin1Char('-'), 0, 0);
    if (column->xtype == kXtypeInteger && !CanonicalInteger(line.zhi))
        return refuse(QStringLiteral("字段：") + shown + QStringLiteral("的值必须是整数"), QStringLiteral("zhi"));
    if (isFloatType(column->xtype) && !CanonicalNumber(line.zhi))
        return refuse(QStringLiteral("字段：") + shown + QStringLiteral("的值必须是数"), QStringLiteral("zhi"));
    // Any column whose name contains "rq" is treated as a date. Its value is rewritten as
    // "yyyy-MM-dd HH:mm"; BuildConditionText later drops a trailing " 00:00".
    if (line.zdname.contains(QLatin1String("rq"), Qt::CaseInsensitive)) {
        const auto at = dateTimeValue(line.zhi);
        if (!at) return refuse(QStringLiteral("日期格式输入不对！"), QStringLiteral("zhi"));
        line.zhi = *at;
    }

    // For jsflag 1 the condition becomes "zd1 in (select zd2 from jsname where zd3 <op> value)".
    // Every name must be a plain identifier, and zd1 must also be a column of the table.
    if (field->jsflag == 1) {
        if (!IsPlainIdentifier(field->zd1) || !IsPlainIdentifier(field->zd2) || !IsPlainIdentifier(field->jsname) ||
            !IsPlainIdentifier(field->zd3) || !findColumn(columns, field->zd1))
            return refuse(notQueryable, QStringLiteral("zdmch"));
        const QString compare =
            line.tj == QLatin1String("like")
                ? QStringLiteral(" like ") + common::QuoteSql(QLatin1Char('%') + line.zhi + QLatin1Char('%'))
                : line.tj + common::QuoteSql(line.zhi);
        line.jssql = field->zd1 + QStringLiteral(" in (select ") + field->zd2 + QStringLiteral(" from ") +
                     field->jsname + QStringLiteral(" where ") + field->zd3 + compare + QLatin1Char(')');
    } else if (field->jsflag >= 2 && field->jsflag <= 4) {
        // The template's value stands 5, 4 or 3 characters from its end.
        const QString& t = field->jssql;
        // The offset is 7 - jsflag. For a template of 20 characters and jsflag 3, at = 16, so
        // index 16 is replaced. If indices 15 and 17 are quotes, the value is quoted and its outer
        // quotes removed; otherwise it must be a number.
        const int at = int(t.size()) - (7 - field->jsflag);
        if (at < 1 || at + 1 >= t.size()) return refuse(notQueryable, QStringLiteral("zdmch"));
        QString value;
        if (t.at(at - 1) == QLatin1Char('\'') && t.at(at + 1) == QLatin1Char('\'')) {
            const QString quoted = common::QuoteSql(line.zhi);
            value = quoted.mid(1, quoted.size() - 2);
        } else if (const auto number = CanonicalNumber(line.zhi)) {
            value = *number;
        } else {
            return refuse(QStringLiteral("字段：") + shown + QStringLiteral("的值必须是数"), QStringLiteral("zhi"));
        }
        line.jssql = t.left(at) + value + t.mid(at + 1);
    }
    // Only the two pick-list words map to "and" or "or"; an empty relation leaves gx empty.
    line.gx = line.gxmch == QStringLiteral("并且")   ? QStringLiteral("and")
              : line.gxmch == QStringLiteral("或者") ? QStringLiteral("or")
                                                     : QString();
    return std::nullopt;
}

std::optional<QString> BuildConditionText(const QList<ConditionLine>& lines)
{
    QString text;
    for (const ConditionLine& line : lines) {
        // Each line ends with its ")" and its relation plus spaces. The last line, which usually
        // has no relation, leaves only trailing spaces.
        const QString tail = line.ykh + QLatin1Char(' ') + line.gx + QLatin1Char(' ');
        // A line with a prepared jssql goes in as it is, with no field name or operator of its
        // own.
        if (!line.jssql.isEmpty()) {
            text += line.zkh.trimmed() + line.jssql + tail;
            continue;
        }
        if (!IsPlainIdentifier(line.zdname)) return std::nullopt;
        // Mnemonic fields always use "like" whatever operator the line holds; "like" wraps the
        // quoted value in '%' on both sides.
        const QString op = line.zjmflag ? QStringLiteral("like") : line.tj;
        if (!ConditionOperators().contains(op)) return std::nullopt;
        QString value = line.zhi;
        // Dates are stored as "yyyy-MM-dd": a day at midnight compares as the day itself.
        if (line.zdname.contains(QLatin1String("rq"), Qt::CaseInsensitive) && value.endsWith(QLatin1String(" 00:00")))
            value.chop(6);
        if (op == QLatin1String("like"))
            text += line.zkh.trimmed() + line.zdname + QStringLiteral(" like ") +
                    common::QuoteSql(QLatin1Char('%') + value + QLatin1Char('%')) + tail;
        else
            text += line.zkh.trimmed() + line.zdname + op + common::QuoteSql(value) + tail;
    }
    // With no lines the result is an empty clause rather than nothing; nothing is kept for a line
    // that was never stored.
    if (text.isEmpty()) return QString();
    return QStringLiteral(" where ") + text;
}

QString ConditionCheckSql(const QString& table, const QString& condition)
{
    QString clause = condition.trimmed();
    // A leading "where" of any case is cut off, so " where a='1'" becomes " a='1'" inside the
    // brackets.
    if (clause.startsWith(QLatin1String("where"), Qt::CaseInsensitive)) clause = clause.mid(5);
    // "1=0", a false that both engines take as a condition (PostgreSQL's AND wants booleans).
    return QStringLiteral("select count(*) as jl from ") + table + QStringLiteral(" where 1=0 and (") + clause +
           QStringLiteral(")");
}

}  // namespace client
