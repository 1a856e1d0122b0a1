// Goods barcode labels (Code 39).

#include "printmod/engine/entry.h"

namespace {

// The three flags and field names are copied pairwise by index, with any non-zero flag read as
// true.
printmod::LabelJob JobOf(const VmLabelCall& call)
{
    printmod::LabelJob job;
    job.goods = printmod::Table::fromApi(call.goods);
    job.settingsKey = printmod::FromApi(call.settingsKey);
    for (int i = 0; i < 3; ++i) {
        job.flags[i] = call.flags[i] != 0;
        job.fields[i] = printmod::FromApi(call.fields[i]);
    }
    return job;
}

}  // namespace

// Prints the labels; Showdyyl_photo below builds the same job and previews it under the window
// taken from the call's header.
extern "C" Q_DECL_EXPORT int Showdy_photo(void* call)
{
    return printmod::RunEntry<VmLabelCall>(call, [](const VmLabelCall& c) { return printmod::PrintLabels(JobOf(c)); });
}

extern "C" Q_DECL_EXPORT int Showdyyl_photo(void* call)
{
    return printmod::RunEntry<VmLabelCall>(
        call, [](const VmLabelCall& c) { return printmod::PreviewLabels(JobOf(c), printmod::ParentOf(c.header)); });
}
