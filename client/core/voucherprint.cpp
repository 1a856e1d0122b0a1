#include "client/core/voucherprint.h"

#include <array>

namespace client {

PrintCallResult PrintVoucher(const QStringList& values, const QStringList& labels, bool preview, QWidget* parent)
{
    // The module reads the texts during the call only; they live here until it returns.
    std::array<QByteArray, 13> valueTexts, labelTexts;
    VmVoucherCall call{};
    for (int i = 0; i < 13; ++i) {
        valueTexts[size_t(i)] = values.value(i).toUtf8();
        labelTexts[size_t(i)] = labels.value(i).toUtf8();
        call.values[i] = valueTexts[size_t(i)].constData();
        call.labels[i] = labelTexts[size_t(i)].constData();
    }
    return CallPrintModule(QStringLiteral("printmod_jbgl"), preview ? "Showdyyl_jbgl" : "Showdy_jbgl", &call, parent);
}

}  // namespace client
