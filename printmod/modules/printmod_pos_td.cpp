// The quick-channel receipt: Showdy_pos_td prints, Showdyyl_pos_td previews.

#include "printmod/engine/entry.h"
#include "printmod/modules/receiptjob.h"

// Passes true to ReceiptJobOf, while the checkout receipt module passes false for the same receipt
// call.
extern "C" Q_DECL_EXPORT int Showdy_pos_td(void* call)
{
    return printmod::RunEntry<VmReceiptCall>(
        call, [](const VmReceiptCall& c) { return printmod::PrintReceipt(printmod::ReceiptJobOf(c, true)); });
}

extern "C" Q_DECL_EXPORT int Showdyyl_pos_td(void* call)
{
    return printmod::RunEntry<VmReceiptCall>(call, [](const VmReceiptCall& c) {
        return printmod::PreviewReceipt(printmod::ReceiptJobOf(c, true), printmod::ParentOf(c.header));
    });
}
