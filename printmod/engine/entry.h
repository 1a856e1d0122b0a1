#pragma once

#include <QApplication>
#include <QWidget>

#include <exception>

#include "printmod/engine/runners.h"
#include "printmod/printapi.h"

namespace printmod {

// The call structure behind an entry's argument, or null when its size or version is not the
// one this module understands.
template <typename Call>
Call* CallOf(void* raw)
{
    auto* header = static_cast<VmPrintHeader*>(raw);
    if (!header || header->size < sizeof(Call) || header->version != VMPRINT_API_VERSION) return nullptr;
    return static_cast<Call*>(raw);
}

inline VmPrintHeader& HeaderOf(VmPrintHeader& header)
{
    return header;
}
template <typename Call>
VmPrintHeader& HeaderOf(Call& call)
{
    return call.header;
}

inline QWidget* ParentOf(const VmPrintHeader& header)
{
    return static_cast<QWidget*>(header.parent);
}

// Runs an entry's work: refuses a call it does not understand or one made without a running
// application, turns any exception into a failure status, and reports the reason in the header.
template <typename Call, typename Work>
int RunEntry(void* raw, Work work)
{
    Call* call = CallOf<Call>(raw);
    if (!call) return VMPRINT_BAD_CALL;
    RunResult result;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        result = {VMPRINT_BAD_CALL, QStringLiteral("没有运行中的应用程序")};
    } else {
        try {
            result = work(*call);
        } catch (const std::exception& e) {
            result = {VMPRINT_FAILED, QString::fromLocal8Bit(e.what())};
        } catch (...) {
            result = {VMPRINT_FAILED, QStringLiteral("打印模块内部错误")};
        }
    }
    VmPrintHeader& header = HeaderOf(*call);
    CopyError(result.error, header.error, int(sizeof(header.error)));
    return result.status;
}

}  // namespace printmod
