#pragma once

#include <QString>

#include "client/core/printmodule.h"
#include "common/dataset.h"

class QWidget;

namespace client {

// What a counter receipt is laid out with: title lines, detail columns and tail items to print,
// the branch's footer lines, and the header field list made of every tail item's `zhi`.
struct CounterReceiptLayout {
    common::DataSet titles;
    common::DataSet columns;
    common::DataSet tail;
    common::DataSet footer;
    QString headerFields;

    // Reads them for the operator's branch. Failing: the message of OpenQuery, abandon.
    void load(const QString& branch);
};

// Which receipt module prints: "printmod_pos" (Showdy_pos, Showdyyl_pos) for the checkout,
// "printmod_pos_td" (Showdy_pos_td, Showdyyl_pos_td) for the quick channel.
enum class ReceiptKind { Checkout, QuickChannel };

// Calls the receipt module of `kind` once: Showdy_pos prints, Showdyyl_pos previews. The
// header row's amounts that are zero go as "0", so the module leaves those tail items out.
// A failing call has shown the module message and unloaded the module.
PrintCallResult CallReceipt(ReceiptKind kind, const CounterReceiptLayout& layout, const common::DataSet& lines,
                            const common::DataSet& header, const QString& text, bool preview, QWidget* parent);

// Prints `copies` receipts, stopping at the first call that did not print (a missing module or
// entry prints nothing and says nothing). The copies printed.
int PrintReceiptCopies(ReceiptKind kind, const CounterReceiptLayout& layout, const common::DataSet& lines,
                       const common::DataSet& header, const QString& text, int copies, QWidget* parent);

}  // namespace client
