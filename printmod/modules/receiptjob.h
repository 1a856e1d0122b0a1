/*
 * Converts a receipt print call from the plain C plug-in interface into the engine's ReceiptJob,
 * passing each of its six tables through Table::fromApi and its text through FromApi.
 */
#pragma once

#include "printmod/engine/receipt.h"
#include "printmod/printapi.h"

namespace printmod {

inline ReceiptJob ReceiptJobOf(const VmReceiptCall& call, bool quickChannel)
{
    ReceiptJob job;
    job.titles = Table::fromApi(call.titles);
    job.columns = Table::fromApi(call.columns);
    job.lines = Table::fromApi(call.lines);
    job.tail = Table::fromApi(call.tail);
    job.saleHeader = Table::fromApi(call.saleHeader);
    job.footer = Table::fromApi(call.footer);
    job.text = FromApi(call.text);
    job.quickChannel = quickChannel;
    return job;
}

}  // namespace printmod
