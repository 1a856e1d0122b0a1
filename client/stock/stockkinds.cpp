/*
 * Describes the five stock document kinds as StockDocumentKind values and implements the document
 * window's plain rules. build assembles the kinds; each kind's view, line loader and save
 * procedure names are derived from a suffix, and the table name is given separately.
 * StockDocumentKinds keeps the list in a function-local static, and StockKind looks a kind up by
 * its code. StockSaveCall and StockPrintCells turn a kind and a document's header values into the
 * save statement and the printed header string. Their argument order depends on the kind's party
 * and handler, and their cell order on the kind's print captions.
 */
#include "client/stock/stockkinds.h"

#include "common/quoting.h"

namespace client {
namespace {

// Captions are read as UTF-8 and field names as Latin-1.
StockLineColumn col(const char* caption, const char* field, int width = 80, bool sum = false, bool readOnly = false)
{
    return {QString::fromUtf8(caption), QString::fromLatin1(field), width, sum, readOnly};
}

// The goods columns every kind begins with.
QList<StockLineColumn> goodsColumns()
{
    return {col("物品编号", "bh", 90), col("物品名称", "mch", 140, false, true), col("单位", "dw", 50, false, true)};
}

// Goods columns, then the price, the summed quantity, and the summed amount, which is read-only.
QList<StockLineColumn> priceColumns()
{
    return goodsColumns() + QList<StockLineColumn>{col("单价", "dj"), col("数量", "sl", 80, true),
                                                   col("金额", "je", 90, true, true)};
}

// Derives three names from suffix: "cgd" gives v_jxc_cgd, p_jxc_sub_cgd and p_jxc_save_cgd. The
// table is passed separately.
StockDocumentKind kind(int code, const char* className, const char* caption, const char* title, const char* suffix,
                       const char* table, const char* right)
{
    StockDocumentKind k;
    k.code = code;
    k.className = QString::fromLatin1(className);
    k.caption = QString::fromUtf8(caption);
    k.printTitle = QString::fromUtf8(title);
    k.headerView = QStringLiteral("v_jxc_") + QLatin1String(suffix);
    k.lineLoader = QStringLiteral("p_jxc_sub_") + QLatin1String(suffix);
    k.saveProcedure = QStringLiteral("p_jxc_save_") + QLatin1String(suffix);
    k.table = QString::fromLatin1(table);
    k.printedRight = QString::fromUtf8(right);
    return k;
}

QList<StockDocumentKind> build()
{
    const QString handler = QStringLiteral("经办人：");
    QList<StockDocumentKind> kinds;

    StockDocumentKind cgd = kind(1, "TForm_cgsh", "采购收货", "采 购 收 货 单", "cgd", "t_jxc_cgd", "修改打印采购收货单");
    cgd.party = StockDocumentKind::Party::Supplier;
    cgd.partyCaption = QStringLiteral("供货商：");
    cgd.handlerCaption = QStringLiteral("采购人：");
    cgd.columns = priceColumns() << col("备注", "mxbzh", 120);
    cgd.printCells = {QStringLiteral("单据："), QStringLiteral("供应商："), QStringLiteral("日期："), handler};
    kinds << cgd;

    // Copies the receipt, so the supplier party, the captions, the columns and the print cells
    // carry over. Every name is then set by hand, because the table t_jxc_thd does not follow the
    // cgthd suffix.
    StockDocumentKind cgthd = cgd;
    cgthd.code = 2;
    cgthd.className = QStringLiteral("TForm_cgthd");
    cgthd.caption = QStringLiteral("采购退货");
    cgthd.printTitle = QStringLiteral("采 购 退 货 单");
    cgthd.headerView = QStringLiteral("v_jxc_cgthd");
    cgthd.lineLoader = QStringLiteral("p_jxc_sub_cgthd");
    cgthd.saveProcedure = QStringLiteral("p_jxc_save_cgthd");
    cgthd.table = QStringLiteral("t_jxc_thd");
    cgthd.printedRight = QStringLiteral("修改打印采购退货单");
    cgthd.priceFromCatalogue = false;
    kinds << cgthd;

    StockDocumentKind dbd = kind(3, "TForm_dbd", "调拨", "调 拨 单", "dbd", "t_jxc_dbd", "修改打印调拨单");
    dbd.party = StockDocumentKind::Party::ReceivingBranch;
    dbd.partyCaption = QStringLiteral("调入分支：");
    dbd.handlerCaption = handler;
    dbd.columns = priceColumns() << col("备注", "mxbzh", 120);
    dbd.printCells = {QStringLiteral("单据："), QStringLiteral("日期："), QStringLiteral("调入分支："), handler};
    kinds << dbd;

    // Stocktaking keeps the default party None and an empty handler caption, so its save call
    // carries the date but no party or handler. The sl column here is the read-only difference.
    StockDocumentKind pdd = kind(4, "TForm_pdd", "盘点单", "盘 点 单", "pdd", "t_jxc_pdd", "修改打印盘点单");
    pdd.importLines = false;
    pdd.footer = false;
    pdd.columns = goodsColumns() << col("盘点数量", "pdsl") << col("库存数量", "kcsl", 80, false, true)
                                 << col("盈亏数量", "sl", 80, false, true) << col("备注", "mxbzh", 120);
    pdd.printCells = {QStringLiteral("单据："), QStringLiteral("日期：")};
    kinds << pdd;

    // A sales return also has no party, but it does have a handler, so its save call includes the
    // handler between the date and the remark.
    StockDocumentKind xsthd = kind(5, "TForm_xsthd", "销售退货", "销 售 退 货 单", "xsthd", "t_jxc_xsthd", "修改打印销售退货单");
    xsthd.handlerCaption = handler;
    xsthd.priceFromCatalogue = false;
    xsthd.columns = priceColumns() << col("销售单号", "xsdh", 130) << col("会员卡号", "cardbh", 100)
                                   << col("冲减积分", "jf") << col("备注", "mxbzh", 120);
    xsthd.printCells = {QStringLiteral("单据："), QStringLiteral("日期："), handler};
    kinds << xsthd;
    return kinds;
}

QString quoted(const QString& text)
{
    return common::QuoteSql(text);
}

}  // namespace

const QList<StockDocumentKind>& StockDocumentKinds()
{
    // Built on the first call; C++ initialises a function-local static only once, even across
    // threads.
    static const QList<StockDocumentKind> kinds = build();
    return kinds;
}

const StockDocumentKind& StockKind(int code)
{
    for (const StockDocumentKind& k : StockDocumentKinds())
        if (k.code == code) return k;
    // Unknown codes fall back to the first kind, the purchase receipt with code 1.
    return StockDocumentKinds().first();
}

bool MayEditDocument(bool printed, bool isAdmin, bool holdsRight)
{
    return !printed || isAdmin || holdsRight;
}

bool SameMonth(const QDate& date, const QString& storedDate)
{
    // Compares date's yyyy-MM with the first seven characters of storedDate; a storedDate written
    // in another format never matches.
    return date.toString(QStringLiteral("yyyy-MM")) == storedDate.left(7);
}

common::Money LineAmount(common::Money quantity, common::Money price)
{
    // The product is rounded once to two decimals; for example, 3 × 0.335 = 1.005 is rounded to
    // cents as a whole.
    return (quantity * price).rounded(2);
}

// Arguments run: state unquoted, then branch and number, then the date and party, then the handler
// if the kind has a handler caption, then remark and operator. A supplier comes after the date, a
// receiving branch before it, and no party leaves the date alone. Example: stocktaking gives
// state,branch,number,date,remark,operator.
QString StockSaveCall(const StockDocumentKind& kind, const StockSaveHeader& h)
{
    QStringList args{QString::number(h.state), quoted(h.branch), quoted(h.number)};
    const QString date = quoted(h.date.toString(QStringLiteral("yyyy-MM-dd")));
    switch (kind.party) {
    case StockDocumentKind::Party::Supplier: args << date << quoted(h.party); break;
    case StockDocumentKind::Party::ReceivingBranch: args << quoted(h.party) << date; break;
    case StockDocumentKind::Party::None: args << date; break;
    }
    if (!kind.handlerCaption.isEmpty()) args << quoted(h.handler);
    args << quoted(h.remark) << quoted(h.operatorCode);
    return QStringLiteral("exec ") + kind.saveProcedure + QLatin1Char(' ') + args.join(QLatin1Char(','));
}

QString StockPrintCells(const StockDocumentKind& kind, const QString& number, const QString& party, const QDate& date,
                        const QString& handler)
{
    QString cells;
    // Cells are numbered from 11 upward in printCells order. Each cell after the first is preceded
    // by '#', and a final '#' is appended. Example: stocktaking gives "11单据：N#12日期：D#".
    int n = 11;
    for (const QString& caption : kind.printCells) {
        QString value;
        if (caption == QLatin1String("单据：")) value = number;
        else if (caption == QLatin1String("日期：")) value = date.toString(QStringLiteral("yyyy-MM-dd"));
        else if (caption == QLatin1String("供应商：") || caption == QLatin1String("调入分支：")) value = party;
        else value = handler;
        cells += (n == 11 ? QString() : QStringLiteral("#")) + QString::number(n) + caption + value;
        ++n;
    }
    return cells + QLatin1Char('#');
}

}  // namespace client
