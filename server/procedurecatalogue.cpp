/*
 * Keeps one list of the database's named objects (its procedures, one function and its views) with
 * each one's kind and a note on where it comes from, and finds an entry by name. DatabaseObjects
 * builds the list once and hands out the same constant list on every call. FindDatabaseObject
 * walks that list in order and returns a pointer into it, or null. Because the list is a constant
 * function-local static, those pointers stay valid until the program ends.
 */
#include "server/procedurecatalogue.h"

namespace server {

// The entries come in a fixed order: procedures first, then the function getgshrq, then the views.
// FindDatabaseObject returns the first entry whose name matches, so this order decides which entry
// wins if two names ever match each other ignoring case. The note on each entry has one of two
// forms. Either it reads "built:" followed by the source that builds the object, or it names the
// part of the program that creates or uses the object.
const QList<CatalogueEntry>& DatabaseObjects()
{
    using K = ObjectKind;
    // A function-local static is built on the first call, and C++ makes that first build happen
    // only once even if several threads call at the same time. Adding an object means adding an
    // entry here. Leaving one out makes FindDatabaseObject answer null for its name.
    static const QList<CatalogueEntry> objects{
        // Procedures: each answers one row with the column `result`, "0" for failure.
        {QStringLiteral("p_system_param"), K::Procedure, QStringLiteral("built: procedures.cpp")},
        {QStringLiteral("p_save_jzh"), K::Procedure, QStringLiteral("built: postingprocedures.cpp")},
        {QStringLiteral("p_save_th_lp"), K::Procedure, QStringLiteral("built: frontdeskprocedures.cpp")},
        {QStringLiteral("p_save_jbgl"), K::Procedure, QStringLiteral("built: frontdeskprocedures.cpp")},
        {QStringLiteral("p_save_zw"), K::Procedure, QStringLiteral("built: fingerprintprocedures.cpp")},
        {QStringLiteral("p_card_bf"), K::Procedure, QStringLiteral("built: cardprocedures.cpp")},
        {QStringLiteral("p_card_gh"), K::Procedure, QStringLiteral("built: cardprocedures.cpp")},
        {QStringLiteral("p_card_ys"), K::Procedure, QStringLiteral("built: cardprocedures.cpp")},
        {QStringLiteral("p_cl_qj"), K::Procedure, QStringLiteral("built: cardprocedures.cpp")},
        {QStringLiteral("p_card_pl"), K::Procedure, QStringLiteral("built: cardprocedures.cpp")},
        {QStringLiteral("p_card_qxj"), K::Procedure, QStringLiteral("built: cardprocedures.cpp")},
        {QStringLiteral("p_jxc_save_cgd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_save_cgthd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_save_xsthd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_save_dbd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_save_pdd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_del"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_sub_cgd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_sub_cgthd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_sub_xsthd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_sub_dbd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_jxc_sub_pdd"), K::Procedure, QStringLiteral("built: stockprocedures.cpp")},
        {QStringLiteral("p_crt_gz_table"), K::Procedure, QStringLiteral("catalogue editors: custom member fields")},
        {QStringLiteral("p_crt_hy_gzk"), K::Procedure, QStringLiteral("catalogue editors: member follow-up")},
        {QStringLiteral("p_del_zd"), K::Procedure, QStringLiteral("catalogue editors: custom member fields")},
        {QStringLiteral("p_del_gzk"), K::Procedure, QStringLiteral("catalogue editors: member follow-up")},
        {QStringLiteral("p_sale_tmp_add"), K::Procedure, QStringLiteral("built: checkoutprocedures.cpp")},
        {QStringLiteral("p_sale_tmp_del"), K::Procedure, QStringLiteral("built: checkoutprocedures.cpp")},
        {QStringLiteral("p_sale_tmp_void"), K::Procedure, QStringLiteral("built: checkoutprocedures.cpp")},
        {QStringLiteral("p_sale_tmp_reserve"), K::Procedure, QStringLiteral("built: checkoutprocedures.cpp")},
        {QStringLiteral("p_ledger_audit"), K::Procedure, QStringLiteral("built: ledgeraudit.cpp")},
        {QStringLiteral("p_czy_mm"), K::Procedure, QStringLiteral("built: passwordprocedures.cpp")},
        {QStringLiteral("p_card_mm"), K::Procedure, QStringLiteral("built: passwordprocedures.cpp")},
        {QStringLiteral("p_czy_xgmm"), K::Procedure, QStringLiteral("built: passwordprocedures.cpp")},
        {QStringLiteral("p_xfhz"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_xjhzb"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_sp_khlx_hz"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_sp_khlx_zhz"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_tch_Card"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_tch_sp"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_b_sptch"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_jxc_spml"), K::Procedure, QStringLiteral("built: reportprocedures.cpp")},
        {QStringLiteral("p_del_Data"), K::Procedure, QStringLiteral("data management")},
        {QStringLiteral("StopLogin"), K::Procedure, QStringLiteral("database detach")},
        // Function: start of the business day holding a time.
        {QStringLiteral("getgshrq"), K::Function, QStringLiteral("built: SQL compatibility layer (sql/compat.cpp)")},
        // Views: created by the work that first reads them.
        {QStringLiteral("V_card_gl"), K::View, QStringLiteral("card issue and card register")},
        {QStringLiteral("v_hy_ren"), K::View, QStringLiteral("member records")},
        {QStringLiteral("v_s_goods"), K::View, QStringLiteral("goods catalogue")},
        {QStringLiteral("v_s_czy"), K::View, QStringLiteral("staff and operators")},
        {QStringLiteral("v_s_dep"), K::View, QStringLiteral("catalogue editors: departments")},
        {QStringLiteral("V_sk_spxc"), K::View, QStringLiteral("limited-count goods")},
        {QStringLiteral("V_sk_spxs"), K::View, QStringLiteral("limited-time goods")},
        {QStringLiteral("v_dzqb_sp"), K::View, QStringLiteral("recharge and stored-value wallet")},
        {QStringLiteral("v_jxc_cgd"), K::View, QStringLiteral("built: db/120_stock.sql")},
        {QStringLiteral("v_jxc_cgthd"), K::View, QStringLiteral("built: db/120_stock.sql")},
        {QStringLiteral("v_jxc_xsthd"), K::View, QStringLiteral("built: db/120_stock.sql")},
        {QStringLiteral("v_jxc_dbd"), K::View, QStringLiteral("built: db/120_stock.sql")},
        {QStringLiteral("v_jxc_pdd"), K::View, QStringLiteral("built: db/120_stock.sql")},
    };
    // Returns a reference to the one static list, so callers do not get a copy and may keep the
    // reference or pointers to its entries.
    return objects;
}

// Looks a name up with a linear scan, ignoring case. Example: "P_SAVE_JZH" and "p_save_jzh" both
// find the p_save_jzh entry, and "v_card_gl" finds V_card_gl. The cost grows with the length of
// the list, not with how often the function is called.
const CatalogueEntry* FindDatabaseObject(const QString& name)
{
    // QString::compare with Qt::CaseInsensitive returns 0 when the two names are equal apart from
    // case. The address returned points into the static list, never at a temporary.
    for (const CatalogueEntry& e : DatabaseObjects())
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
    // Returns null for any name not in the list, including an empty name, since every entry has a
    // non-empty name. Callers must check for null before they read the entry.
    return nullptr;
}

}  // namespace server
