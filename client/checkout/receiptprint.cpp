/*
 * Loads a counter receipt's layout tables and hands them, with the sale's lines and header row, to
 * an external print module. load must fill the layout before CallReceipt, which converts each
 * dataset to a PrintTable and fills a VmReceiptCall with their tables and the UTF-8 text.
 * PrintReceiptCopies repeats the printing call once per copy.
 */
#include "client/checkout/receiptprint.h"

#include "client/checkout/settlement.h"
#include "client/core/remotecommands.h"
#include "common/money.h"
#include "common/quoting.h"

namespace client {

namespace {

PrintTable HeaderTable(const common::DataSet& header)
{
    QList<QStringList> rows;
    for (int r = 0; r < header.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < header.fieldCount(); ++c) {
            const QString text = header.text(r, c);
            const auto number = common::Money::parse(text);
            // A field that parses as a zero amount, such as "0.00", goes as "0" so the module can
            // leave that tail item out; other texts pass unchanged.
            row << (number && number->isZero() ? QStringLiteral("0") : text);
        }
        rows << row;
    }
    return PrintTable(header.fieldNames(), rows);
}

}  // namespace

void CounterReceiptLayout::load(const QString& branch)
{
    OpenQuery(QStringLiteral("select * from s_print_title where flag=1"), titles);
    OpenQuery(QStringLiteral("select * from s_print_mx where flag=1"), columns);
    OpenQuery(QStringLiteral("select * from s_print_eof  where flag=1 order by xh"), tail);
    // The flag=1 rows are read whatever the branch; flag=0 titles only for this branch, as the
    // footer.
    OpenQuery(QStringLiteral("select * from s_print_title where flag=0 and gsbh=") + common::QuoteSql(branch), footer);
    common::DataSet all;
    // The header field list is built from every tail row, not only the flag=1 ones printed as the
    // tail.
    OpenQuery(QStringLiteral("select * from s_print_eof order by xh"), all);
    headerFields = HeaderFieldList(all);
}

PrintCallResult CallReceipt(ReceiptKind kind, const CounterReceiptLayout& layout, const common::DataSet& lines,
                            const common::DataSet& header, const QString& text, bool preview, QWidget* parent)
{
    // The module reads the tables during the call only; they live here until it returns.
    const PrintTable titles = PrintTable::fromDataSet(layout.titles);
    const PrintTable columns = PrintTable::fromDataSet(layout.columns);
    const PrintTable saleLines = PrintTable::fromDataSet(lines);
    const PrintTable tail = PrintTable::fromDataSet(layout.tail);
    const PrintTable headerRow = HeaderTable(header);
    const PrintTable footer = PrintTable::fromDataSet(layout.footer);
    const QByteArray textBytes = text.toUtf8();
    VmReceiptCall call{};
    call.titles = titles.table();
    call.columns = columns.table();
    call.lines = saleLines.table();
    call.tail = tail.table();
    call.saleHeader = headerRow.table();
    call.footer = footer.table();
    // call.text points into textBytes, which must outlive the module call below.
    call.text = textBytes.constData();
    if (kind == ReceiptKind::QuickChannel)
        return CallPrintModule(QStringLiteral("printmod_pos_td"), preview ? "Showdyyl_pos_td" : "Showdy_pos_td", &call,
                               parent);
    return CallPrintModule(QStringLiteral("printmod_pos"), preview ? "Showdyyl_pos" : "Showdy_pos", &call, parent);
}

int PrintReceiptCopies(ReceiptKind kind, const CounterReceiptLayout& layout, const common::DataSet& lines,
                       const common::DataSet& header, const QString& text, int copies, QWidget* parent)
{
    int printed = 0;
    // Stops at the first call that is not Done, so the count can be below copies; copies of 0 or
    // less print nothing.
    while (printed < copies && CallReceipt(kind, layout, lines, header, text, false, parent) == PrintCallResult::Done)
        ++printed;
    return printed;
}

}  // namespace client
