/*
 * Builds the sample inputs that the layout tests and the module tests share: a goods table, a
 * stock-document grid job over that table, and a small checkout receipt. DocumentJob takes its
 * data from GoodsRows, so the sums and page counts the tests expect follow from the row formula.
 * SmallReceipt links each column and each tail item to a field of the lines or the sale header by
 * name, and the missing-field tests break that link.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "printmod/engine/gridjob.h"
#include "printmod/engine/receipt.h"

// A goods list of `rows` rows: bh, mch, sl = 1 and je = n + 0.10 for row n (1-based).
inline printmod::Table GoodsRows(int rows)
{
    QList<QStringList> data;
    // bh is zero-padded to four digits, so row 7 gives "0007". je is built as text, so row 45
    // gives "45.10", the string the paging tests look for on the last page.
    for (int i = 1; i <= rows; ++i)
        data << QStringList{QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i),
                            QStringLiteral("1"), QStringLiteral("%1.10").arg(i)};
    return printmod::Table({QStringLiteral("bh"), QStringLiteral("mch"), QStringLiteral("sl"), QStringLiteral("je")},
                           data);
}

// A stock document's print call over GoodsRows: mode "0", one header row of four cells.
inline printmod::GridJob DocumentJob(int rows)
{
    printmod::GridJob job;
    job.title = QStringLiteral("采购入库单");
    job.bottomRight = QStringLiteral("制单：张三");
    job.bottomLeft = QStringLiteral("备注：无");
    job.settingsKey = QStringLiteral("TForm_cgsh");
    job.mode = QStringLiteral("0");
    // Mode "0" turns on two-level headers and the total row whatever the previous switches were,
    // so the empty previous value has no effect here.
    job.switches = printmod::SwitchesForMode(job.mode, {});
    // Each item is a row digit, a column digit, the text and a closing '#', so "12供应商：…" fills the
    // first row's second cell.
    job.headerCells =
        printmod::ParseCells(QStringLiteral("11单据：CG0001#12供应商：华联#13日期：2024-05-01#14经办人：李四#"));
    job.headerColumns = 4;
    job.headerRows = 1;
    job.data = GoodsRows(rows);
    // Widths are in pixels, 410 in all, which the layout tests find wider than the 14 cm table. sl
    // and je have the fifth member set and act as the grid's sum columns.
    job.columns = {
        {true, 90, QStringLiteral("物品编号"), QStringLiteral("bh"), false, true},
        {true, 160, QStringLiteral("物品名称"), QStringLiteral("mch"), false, true},
        {true, 70, QStringLiteral("数量"), QStringLiteral("sl"), true, false},
        {true, 90, QStringLiteral("金额"), QStringLiteral("je"), true, false},
    };
    return job;
}

// A checkout receipt: two title lines, three detail columns, two sale lines, three tail items of
// which only "现金" has a value, one footer line.
inline printmod::ReceiptJob SmallReceipt(const QString& shop)
{
    using printmod::Table;
    printmod::ReceiptJob job;
    job.shopName = shop;
    job.titles = Table({QStringLiteral("mch")}, {{QStringLiteral("欢迎光临")}, {QStringLiteral("会员消费单")}});
    // Each row names a lines field (zd), its caption (mch) and a relative width (wd). The ESC/POS
    // test splits a printer line by these widths.
    job.columns = Table({QStringLiteral("zd"), QStringLiteral("mch"), QStringLiteral("wd")},
                        {{QStringLiteral("mch"), QStringLiteral("名称"), QStringLiteral("100")},
                         {QStringLiteral("sl"), QStringLiteral("数量"), QStringLiteral("40")},
                         {QStringLiteral("je"), QStringLiteral("金额"), QStringLiteral("60")}});
    job.lines = Table({QStringLiteral("mch"), QStringLiteral("sl"), QStringLiteral("je")},
                      {{QStringLiteral("洗发"), QStringLiteral("1"), QStringLiteral("30.00")},
                       {QStringLiteral("按摩"), QStringLiteral("2"), QStringLiteral("80.00")}});
    job.tail =
        Table({QStringLiteral("zd"), QStringLiteral("mch")}, {{QStringLiteral("xj"), QStringLiteral("现金")},
                                                              {QStringLiteral("chzh"), QStringLiteral("储值")},
                                                              {QStringLiteral("yhq"), QStringLiteral("优惠券")}});
    // One value per tail field: xj is 110, chzh is "0" and yhq is empty. The tests expect only the
    // cash item to print.
    job.saleHeader = Table({QStringLiteral("xj"), QStringLiteral("chzh"), QStringLiteral("yhq")},
                           {{QStringLiteral("110"), QStringLiteral("0"), QString()}});
    job.footer = Table({QStringLiteral("mch")}, {{QStringLiteral("谢谢惠顾")}});
    job.text = QStringLiteral("剩余次数：3");
    return job;
}
