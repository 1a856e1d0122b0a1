#pragma once

#include <QString>
#include <QStringList>

#include "printmod/engine/gridjob.h"
#include "printmod/engine/labels.h"
#include "printmod/engine/receipt.h"

class QWidget;

namespace printmod {

// The outcome of an entry: VMPRINT_OK, or a failure status with its reason. Refusals the
// operator can act on (no rows, a printer that cannot print, a barcode Code 39 cannot carry)
// are shown by the module itself and count as done.
struct RunResult {
    int status = 0;
    QString error;
};

// Grid print and preview with the settings stored under the job's settings key. A second
// preview while one is open returns at once.
RunResult PrintGrid(const GridJob& job);
RunResult PreviewGrid(const GridJob& job, QWidget* parent);

// Receipts, on the receipt settings; to the receipt device when one is set.
RunResult PrintReceipt(const ReceiptJob& job);
RunResult PreviewReceipt(const ReceiptJob& job, QWidget* parent);
// The cash drawer's pulse to the receipt device.
RunResult OpenDrawer();

RunResult PrintVoucher(const QStringList& values, const QStringList& labels);
RunResult PreviewVoucher(const QStringList& values, const QStringList& labels, QWidget* parent);

RunResult PrintLabels(const LabelJob& job);
RunResult PreviewLabels(const LabelJob& job, QWidget* parent);

// Writes a result's error into a call header's buffer, cut on a character boundary.
void CopyError(const QString& error, char* buffer, int size);

}  // namespace printmod
