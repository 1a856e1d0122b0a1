/*
 * Dispatches a client's procedure call by its lower-cased name through three static tables:
 * read-only table procedures, writing table procedures, and procedures that answer one `result`
 * text. Writing calls first pass callerRefusal, which checks the caller's rights from RightsToCall
 * and that the operator argument named by OperatorArgument is the logged-in operator. They then
 * run in one Transaction that is committed only when the procedure returns. A ProcedureRefused or
 * DbError from a result procedure becomes a "0" answer with a reason, while a refused table
 * procedure throws DbError. The Arg helpers turn text arguments into integers or Money and throw
 * ProcedureRefused on bad input.
 */
#include "server/procedures.h"

#include <QCborArray>
#include <QHash>

#include "server/cardprocedures.h"
#include "server/checkoutprocedures.h"
#include "server/customfields.h"
#include "server/database.h"
#include "server/fingerprintprocedures.h"
#include "server/frontdeskprocedures.h"
#include "server/postingprocedures.h"
#include "server/ledgeraudit.h"
#include "server/passwordprocedures.h"
#include "server/reportprocedures.h"
#include "server/stockprocedures.h"
#include "server/procedurecatalogue.h"
#include "server/protecteddata.h"

namespace server {
namespace {

// p_system_param value, sn, name: afterwards s_system_param holds one row with that number,
// value and name.
QString p_system_param(Database& db, const ExecCall& call)
{
    const QString value = Arg(call, 0);
    const qint64 sn = IntArg(call, 1);
    const QString name = Arg(call, 2);
    // An upsert on sn: a second call with the same number overwrites value and remark instead of
    // failing on the key, so the table keeps one row per number.
    db.run(QStringLiteral("INSERT INTO s_system_param (sn, paramvalue, remark) VALUES (?1, ?2, ?3) "
                          "ON CONFLICT (sn) DO UPDATE SET paramvalue = excluded.paramvalue, remark = excluded.remark"),
           {sn, value, name});
    // Reaching here means the write went through; RunProcedure commits and passes this "1" on as
    // the result.
    return QStringLiteral("1");
}

// The procedures built so far, by lower-case name; every one is listed in DatabaseObjects().
const QHash<QString, Procedure>& registry()
{
    // Keys must be lower case because RunProcedure looks them up with call.name.toLower(); a key
    // with a capital would never be found. The hash is built once, on first use.
    static const QHash<QString, Procedure> procedures{
        {QStringLiteral("p_system_param"), p_system_param},
        {QStringLiteral("p_crt_gz_table"), p_crt_gz_table},
        {QStringLiteral("p_crt_hy_gzk"), p_crt_hy_gzk},
        {QStringLiteral("p_del_zd"), p_del_zd},
        {QStringLiteral("p_del_gzk"), p_del_gzk},
        {QStringLiteral("p_sale_tmp_add"), p_sale_tmp_add},
        {QStringLiteral("p_sale_tmp_del"), p_sale_tmp_del},
        {QStringLiteral("p_sale_tmp_void"), p_sale_tmp_void},
        {QStringLiteral("p_sale_tmp_reserve"), p_sale_tmp_reserve},
        {QStringLiteral("p_save_jzh"), p_save_jzh},
        {QStringLiteral("p_save_th_lp"), p_save_th_lp},
        {QStringLiteral("p_save_jbgl"), p_save_jbgl},
        {QStringLiteral("p_save_zw"), p_save_zw},
        {QStringLiteral("p_czy_mm"), p_czy_mm},
        {QStringLiteral("p_card_mm"), p_card_mm},
        {QStringLiteral("p_czy_xgmm"), p_czy_xgmm},
        {QStringLiteral("p_card_bf"), p_card_bf},
        {QStringLiteral("p_card_gh"), p_card_gh},
        {QStringLiteral("p_card_ys"), p_card_ys},
        {QStringLiteral("p_cl_qj"), p_cl_qj},
        {QStringLiteral("p_card_pl"), p_card_pl},
        {QStringLiteral("p_card_qxj"), p_card_qxj},
        {QStringLiteral("p_jxc_save_cgd"), p_jxc_save_cgd},
        {QStringLiteral("p_jxc_save_cgthd"), p_jxc_save_cgthd},
        {QStringLiteral("p_jxc_save_xsthd"), p_jxc_save_xsthd},
        {QStringLiteral("p_jxc_save_dbd"), p_jxc_save_dbd},
        {QStringLiteral("p_jxc_save_pdd"), p_jxc_save_pdd},
        {QStringLiteral("p_jxc_del"), p_jxc_del},
    };
    return procedures;
}

// Procedures that answer a table instead of one `result` row (audits and reports).
using TableProcedure = std::function<QCborMap(Database& db, const ExecCall& call)>;
// Also keyed in lower case; "p_tch_card" maps to p_tch_Card, so a call spelled in any case reaches
// it.
const QHash<QString, TableProcedure>& tableRegistry()
{
    static const QHash<QString, TableProcedure> procedures{
        {QStringLiteral("p_ledger_audit"), p_ledger_audit},
        {QStringLiteral("p_xfhz"), p_xfhz},
        {QStringLiteral("p_xjhzb"), p_xjhzb},
        {QStringLiteral("p_sp_khlx_hz"), p_sp_khlx_hz},
        {QStringLiteral("p_sp_khlx_zhz"), p_sp_khlx_zhz},
        {QStringLiteral("p_tch_card"), p_tch_Card},
        {QStringLiteral("p_tch_sp"), p_tch_sp},
        {QStringLiteral("p_b_sptch"), p_b_sptch},
        {QStringLiteral("p_jxc_spml"), p_jxc_spml},
    };
    return procedures;
}

// Procedures that write and then answer a table (the stock documents' line loaders): one write
// transaction, committed when they succeed.
const QHash<QString, TableProcedure>& writingTableRegistry()
{
    static const QHash<QString, TableProcedure> procedures{
        {QStringLiteral("p_jxc_sub_cgd"), p_jxc_sub_cgd},
        {QStringLiteral("p_jxc_sub_cgthd"), p_jxc_sub_cgthd},
        {QStringLiteral("p_jxc_sub_xsthd"), p_jxc_sub_xsthd},
        {QStringLiteral("p_jxc_sub_dbd"), p_jxc_sub_dbd},
        {QStringLiteral("p_jxc_sub_pdd"), p_jxc_sub_pdd},
    };
    return procedures;
}

// Why a client's call may not run: the caller lacks the right that opens the procedure's window,
// or books the work for another operator than the one logged in. Empty when it may.
QString callerRefusal(Database& db, const ExecCall& call)
{
    // A call with no caller name is not checked at all: neither rights nor the operator argument.
    if (call.caller.isEmpty()) return {};
    const QStringList rights = RightsToCall(call.name);
    // admin skips only the rights check, not the operator check below. A procedure with no listed
    // rights may be called by anyone.
    if (!rights.isEmpty() && call.caller != QLatin1String("admin")) {
        bool held = false;
        // Any one right is enough, and || stops querying once one is found. For example, with
        // rights {A, B} and a caller holding only B, A's count is 0 and B's count is 1, so held
        // becomes true.
        for (const QString& right : rights)
            held = held || db.scalar(QStringLiteral("SELECT count(*) FROM s_czy_qx WHERE bh = ?1 AND mch = ?2"),
                                     {call.caller, right})
                                   .toLongLong() > 0;
        if (!held)
            return QStringLiteral("没有权限执行 %1：需要 admin 或权限“%2”")
                .arg(call.name, rights.join(QStringLiteral("”或“")));
    }
    // With -1 there is no operator argument. For example, p_card_gh has index 4, so its fifth
    // argument, trimmed, must equal call.caller exactly; a missing argument reads empty and is
    // refused.
    const int index = OperatorArgument(call.name);
    if (index >= 0 && Arg(call, index).trimmed() != call.caller)
        return QStringLiteral("%1 的操作员 %2 不是本连接登录的操作员 %3").arg(call.name, Arg(call, index).trimmed(), call.caller);
    return {};
}

}  // namespace

QStringList BuiltProcedures()
{
    // The three registries' keys, concatenated; QHash keys come in no set order.
    return registry().keys() + tableRegistry().keys() + writingTableRegistry().keys();
}

QString Arg(const ExecCall& call, int index)
{
    // An index past the end yields an empty string, so trailing arguments may be left out.
    return index < call.args.size() ? call.args.at(index) : QString();
}

qint64 IntArg(const ExecCall& call, int index)
{
    bool ok = false;
    // Surrounding spaces are allowed: " 12 " gives 12. "12.0", an empty text or a missing argument
    // fail the conversion and are refused.
    const qint64 v = Arg(call, index).trimmed().toLongLong(&ok);
    if (!ok) throw ProcedureRefused("integer argument expected");
    return v;
}

common::Money MoneyArg(const ExecCall& call, int index)
{
    const auto value = common::Money::parse(Arg(call, index));
    // An empty optional means the text is no number.
    if (!value) throw ProcedureRefused("number argument expected");
    return *value;
}

common::Money CentsArg(const ExecCall& call, int index)
{
    const common::Money value = MoneyArg(call, index);
    // The cents check runs before the bound. For example, "1.005" is refused for its fraction, and
    // "-3.50" passes both checks.
    if (!value.isWholeCents()) throw ProcedureRefused("amount with a fraction of a cent");
    if (value.abs() > common::kMaxTypedAmount) throw ProcedureRefused("amount beyond the bound");
    return value;
}

common::Money StoredMoney(const QVariant& value)
{
    // The QVariant's type chooses the conversion. A conversion that fails, and any type not named
    // here (an untyped NULL among them), gives the default Money.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return common::Money::fromInteger(value.toLongLong()).value_or(common::Money());
    case QMetaType::Double: return common::Money::fromDouble(value.toDouble()).value_or(common::Money());
    case QMetaType::QString: return common::Money::parseOrZero(value.toString());
    default: return {};
    }
}

QCborMap RunProcedure(Database& db, const ExecCall& call)
{
    // The lookup order decides: the read registry first, then the writing one, then the result
    // one.
    const auto table = tableRegistry().constFind(call.name.toLower());
    if (table != tableRegistry().constEnd()) {
        // Audits and reports only read: one read transaction, so every part sees the same state,
        // rolled back at the end, so nothing they might write (their TEMP tables) outlives them.
        ReadTransaction tx(db);
        // A read-only call gets no callerRefusal check; its answer is the procedure's own table.
        return (*table)(db, call);
    }
    const auto writing = writingTableRegistry().constFind(call.name.toLower());
    if (writing != writingTableRegistry().constEnd()) {
        // Here a refusal throws instead of answering "0", because this answer is a table, not a
        // `result` row; no transaction has been opened yet.
        const QString refusal = callerRefusal(db, call);
        if (!refusal.isEmpty()) throw DbError(refusal);
        Transaction tx(db);
        // If the procedure throws, commit is not reached and the exception goes to the caller.
        QCborMap answer = (*writing)(db, call);
        tx.commit();
        return answer;
    }
    const auto& procs = registry();
    auto it = procs.constFind(call.name.toLower());
    if (it == procs.constEnd()) {
        // A listed procedure whose work is not done yet says so rather than answering "0".
        const CatalogueEntry* listed = FindDatabaseObject(call.name);
        // Only a listed Procedure gets the "not yet provided" message; a listed view or function,
        // or an unlisted name, gets "not found".
        if (listed && listed->kind == ObjectKind::Procedure)
            throw DbError(QStringLiteral("存储过程 %1 尚未提供").arg(listed->name));
        throw DbError(QStringLiteral("找不到存储过程 '%1'").arg(call.name));
    }

    QString result;
    // A refused call never runs the procedure and opens no transaction; it answers "0" with the
    // reason.
    QString reason = callerRefusal(db, call);
    if (!reason.isEmpty()) {
        result = QStringLiteral("0");
    } else {
        Transaction tx(db);
        try {
            // Other exception types are not caught here and leave RunProcedure uncommitted.
            result = (*it)(db, call);
            tx.commit();
        } catch (const ProcedureRefused& e) {
            result = QStringLiteral("0");
            reason = QString::fromUtf8(e.what());
        } catch (const DbError& e) {
            result = QStringLiteral("0");
            reason = e.message();
        }
    }

    return ProcedureAnswer(result, reason);
}

QCborMap ProcedureAnswer(const QString& result, const QString& reason)
{
    QCborMap field;
    field[QLatin1String("name")] = QLatin1String("result");
    field[QLatin1String("type")] = QLatin1String("text");
    // The single text column, of size 50 and nullable, is the same for every result procedure.
    field[QLatin1String("size")] = 50;
    field[QLatin1String("nullable")] = true;
    QCborMap answer;
    answer[QLatin1String("fields")] = QCborArray{field};
    // One row holding one cell: the result text.
    answer[QLatin1String("rows")] = QCborArray{QCborArray{result}};
    // Why a call was refused, for logs and tools; the windows show their own messages.
    if (!reason.isEmpty()) answer[QLatin1String("reason")] = reason;
    return answer;
}

}  // namespace server
