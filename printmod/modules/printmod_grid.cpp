// The grid print module: Showdy prints a grid's rows at once, Showdyyl previews them.

#include "printmod/engine/entry.h"
#include "printmod/engine/gridjob.h"

namespace {

// The switches of the last call with a known mode code.
printmod::ModeSwitches s_switches;

// Builds a GridJob from the host's grid call, turning each null text into an empty text.
printmod::GridJob JobOf(const VmGridCall& call)
{
    using printmod::FromApi;
    printmod::GridJob job;
    job.title = FromApi(call.title);
    job.bottomRight = FromApi(call.bottomRight);
    job.bottomLeft = FromApi(call.bottomLeft);
    job.sumList = FromApi(call.sumList);
    job.settingsKey = FromApi(call.settingsKey);
    job.mode = FromApi(call.mode);
    // The previous call's switches are passed in, and the result becomes the base for the next
    // call in this process.
    s_switches = printmod::SwitchesForMode(job.mode, s_switches);
    job.switches = s_switches;
    // Header and footer cell texts are parsed only for mode "0"; other modes leave them empty.
    if (job.mode == QLatin1String("0")) {
        job.headerCells = printmod::ParseCells(FromApi(call.headerCells));
        job.footerCells = printmod::ParseCells(FromApi(call.footerCells));
    }
    job.headerColumns = call.headerColumns;
    job.headerRows = call.headerRows;
    job.footerColumns = call.footerColumns;
    job.footerRows = call.footerRows;
    job.data = printmod::Table::fromApi(call.data);
    job.columns = printmod::ColumnsFromApi(call.columns, call.columnCount);
    return job;
}

}  // namespace

// RunEntry receives the opaque call pointer and a lambda that takes the typed call; its int result
// is what the host gets.
extern "C" Q_DECL_EXPORT int Showdy(void* call)
{
    return printmod::RunEntry<VmGridCall>(call, [](const VmGridCall& c) { return printmod::PrintGrid(JobOf(c)); });
}

extern "C" Q_DECL_EXPORT int Showdyyl(void* call)
{
    return printmod::RunEntry<VmGridCall>(
        call, [](const VmGridCall& c) { return printmod::PreviewGrid(JobOf(c), printmod::ParentOf(c.header)); });
}
