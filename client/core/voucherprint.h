#pragma once

#include <QStringList>

#include "client/core/printmodule.h"

class QWidget;

namespace client {

// Prints (or, with `preview`, previews) a voucher of up to twelve labelled values under the
// title in label 12 through the voucher module (recharge, cash-withdrawal and shift-handover
// slips). Missing texts print empty. A failing call shows the module message (CallPrintModule).
PrintCallResult PrintVoucher(const QStringList& values, const QStringList& labels, bool preview, QWidget* parent);

}  // namespace client
