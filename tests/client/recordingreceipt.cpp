// A receipt module for the counter tests: records each call instead of printing. Every call
// appends one line to the file named by VMHYGL_PRINT_LOG: the entry's name, the text, the number
// of sale lines and the header row as name=value pairs, separated by "|".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "printmod/printapi.h"

namespace {

int Record(const char* entry, void* argument)
{
    auto* call = static_cast<VmReceiptCall*>(argument);
    if (!call || call->header.size < sizeof(VmReceiptCall) || call->header.version != VMPRINT_API_VERSION)
        return VMPRINT_BAD_CALL;
    const char* path = std::getenv("VMHYGL_PRINT_LOG");
    FILE* log = path ? std::fopen(path, "a") : nullptr;
    if (!log) return VMPRINT_FAILED;
    std::string header;
    if (const VmPrintTable* h = call->saleHeader; h && h->rowCount > 0)
        for (int c = 0; c < h->fieldCount; ++c)
            header += std::string(c ? "," : "") + h->fieldNames[c] + "=" + (h->values[c] ? h->values[c] : "");
    std::fprintf(log, "%s|%s|%d|%s\n", entry, call->text ? call->text : "", call->lines ? call->lines->rowCount : 0,
                 header.c_str());
    std::fclose(log);
    return VMPRINT_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Showdy_pos(void* call)
{
    return Record("Showdy_pos", call);
}

extern "C" __attribute__((visibility("default"))) int Showdyyl_pos(void* call)
{
    return Record("Showdyyl_pos", call);
}
