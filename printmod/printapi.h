#pragma once

// The call description shared by the client and the print plug-ins. Plain C structures only,
// so that no Qt object layout crosses the library boundary. Every text is UTF-8 and may be null
// (read as empty). A call starts with VmPrintHeader; the plug-in refuses a call whose `size` is
// smaller than the structure it expects or whose `version` it does not know.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VMPRINT_API_VERSION = 1 };

// What an entry returns. Anything but VMPRINT_OK makes the host show its module message and
// unload the module; `header.error` then says what went wrong.
enum VmPrintStatus {
    VMPRINT_OK = 0,
    VMPRINT_BAD_CALL = 1,  // size or version not understood
    VMPRINT_BAD_DATA = 2,  // e.g. a field named by a receipt column is missing
    VMPRINT_FAILED = 3,    // the printer or the device could not be used
};

// Rows as texts: `values` holds rowCount × fieldCount texts, row after row.
typedef struct VmPrintTable {
    int32_t fieldCount;
    const char* const* fieldNames;
    int32_t rowCount;
    const char* const* values;
} VmPrintTable;

// One grid column in grid order. `caption` may hold two levels as "group|sub".
typedef struct VmPrintColumn {
    int32_t visible;
    int32_t width;  // screen pixels
    const char* caption;
    const char* field;
    int32_t sum;   // the grid footer shows this column's sum
    int32_t text;  // the field is a text field (left-aligned)
} VmPrintColumn;

typedef struct VmPrintHeader {
    uint32_t size;     // sizeof the whole call structure
    uint32_t version;  // VMPRINT_API_VERSION
    void* parent;      // the host's QWidget* that owns the module's windows; may be null
    char error[256];   // filled by the module when it fails (UTF-8, zero-terminated)
} VmPrintHeader;

// Showdy, Showdyyl (printmod).
typedef struct VmGridCall {
    VmPrintHeader header;
    const VmPrintTable* data;
    int32_t columnCount;
    const VmPrintColumn* columns;
    const char* title;
    const char* bottomRight;
    const char* bottomLeft;
    const char* sumList;
    const char* settingsKey;
    const char* mode;
    const char* headerCells;
    const char* footerCells;
    int32_t headerColumns;
    int32_t headerRows;
    int32_t footerColumns;
    int32_t footerRows;
} VmGridCall;

// Showdy_pos, Showdyyl_pos (printmod_pos) and Showdy_pos_td, Showdyyl_pos_td (printmod_pos_td).
typedef struct VmReceiptCall {
    VmPrintHeader header;
    const VmPrintTable* titles;      // field mch
    const VmPrintTable* columns;     // fields zd, mch, wd
    const VmPrintTable* lines;       // fields named by the columns' zd
    const VmPrintTable* tail;        // fields zd, mch
    const VmPrintTable* saleHeader;  // one row with the fields named by the tail items' zd
    const VmPrintTable* footer;      // field mch
    const char* text;                // remaining-count text, or the reprinting operator's name
} VmReceiptCall;

// Showdy_jbgl, Showdyyl_jbgl (printmod_jbgl): label 13 (index 12) is the title.
typedef struct VmVoucherCall {
    VmPrintHeader header;
    const char* values[13];
    const char* labels[13];
} VmVoucherCall;

// Showdy_photo, Showdyyl_photo (printmod_tm): fields are barcode, name and price; the flags
// print the barcode's text, the name and the price.
typedef struct VmLabelCall {
    VmPrintHeader header;
    const VmPrintTable* goods;
    const char* settingsKey;
    int32_t flags[3];
    const char* fields[3];
} VmLabelCall;

// Every entry has this shape; `call` points at the structure named above for it.
typedef int (*VmPrintEntry)(void* call);

#ifdef __cplusplus
}
#endif
