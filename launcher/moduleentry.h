#pragma once

class QApplication;

namespace common {
class RemoteConnection;
}

// The entry of the operations module: takes over the launcher's open connection and the
// operator, shows the main window and returns. `expectedClose` is the launcher's flag: the
// main window sets it before it closes the connection itself. Answers 0 when the main window
// is shown, anything else when the module could not start (nothing of it stays open).
using CreatMainFrmFn = int (*)(const char* code, const char* name, const char* branch, common::RemoteConnection* connection,
                               QApplication* application, int* expectedClose);

inline constexpr char kModuleEntryName[] = "creatmainfrm";
inline constexpr char kModuleFileName[] = "oper_vmhy.so";
