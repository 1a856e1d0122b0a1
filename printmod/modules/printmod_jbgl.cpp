// Vouchers of up to twelve labelled values (shift handover, recharge, cash withdrawal).

#include "printmod/engine/entry.h"

namespace {

// Fills values and labels in step, one entry of each per index, so both lists always have the same
// length.
void Texts(const VmVoucherCall& call, QStringList* values, QStringList* labels)
{
    for (int i = 0; i < 13; ++i) {
        *values << printmod::FromApi(call.values[i]);
        *labels << printmod::FromApi(call.labels[i]);
    }
}

}  // namespace

// Prints the voucher directly; Showdyyl_jbgl below previews the same texts under the window taken
// from the call's header.
extern "C" Q_DECL_EXPORT int Showdy_jbgl(void* call)
{
    return printmod::RunEntry<VmVoucherCall>(call, [](const VmVoucherCall& c) {
        QStringList values, labels;
        Texts(c, &values, &labels);
        return printmod::PrintVoucher(values, labels);
    });
}

extern "C" Q_DECL_EXPORT int Showdyyl_jbgl(void* call)
{
    return printmod::RunEntry<VmVoucherCall>(call, [](const VmVoucherCall& c) {
        QStringList values, labels;
        Texts(c, &values, &labels);
        return printmod::PreviewVoucher(values, labels, printmod::ParentOf(c.header));
    });
}
