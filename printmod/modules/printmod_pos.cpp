// The checkout receipt: Showdy_pos prints, Showdyyl_pos previews, Kaiqx_pos opens the cash
// drawer on the receipt device.

#include "printmod/engine/entry.h"
#include "printmod/modules/receiptjob.h"

extern "C" Q_DECL_EXPORT int Showdy_pos(void* call)
{
    return printmod::RunEntry<VmReceiptCall>(
        call, [](const VmReceiptCall& c) { return printmod::PrintReceipt(printmod::ReceiptJobOf(c, false)); });
}

extern "C" Q_DECL_EXPORT int Showdyyl_pos(void* call)
{
    return printmod::RunEntry<VmReceiptCall>(call, [](const VmReceiptCall& c) {
        return printmod::PreviewReceipt(printmod::ReceiptJobOf(c, false), printmod::ParentOf(c.header));
    });
}

extern "C" Q_DECL_EXPORT int Kaiqx_pos(void* call)
{
    return printmod::RunEntry<VmPrintHeader>(call, [](const VmPrintHeader&) { return printmod::OpenDrawer(); });
}
