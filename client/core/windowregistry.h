#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace client {

// The windows that the main window (and any other launcher of windows) opens by name. A window
// is known by the caption of the menu entry that opens it ("消费结帐", "会  员  卡"), or by one of
// the names below for the windows opened from elsewhere. The unit that builds a window registers
// its factory once:
//
//     namespace {
//     const bool kRegistered = client::RegisterWindow(
//         QStringLiteral("消费结帐"), [](QWidget* parent) { return new TForm_xfjzh(parent); });
//     }
//
// (oper_vmhy links the client library whole, so such a registration in any unit is kept.)

// Creates the window as a child of `parent`; the caller runs it modally and deletes it.
using WindowFactory = std::function<QDialog*(QWidget* parent)>;

// Registers (or replaces) the factory for `name`; always true, so it can initialise a constant.
bool RegisterWindow(const QString& name, WindowFactory factory);
// Removes the factory for `name` (tests).
void UnregisterWindow(const QString& name);
bool HasWindow(const QString& name);
QStringList RegisteredWindows();

// Creates the window registered for `name`, runs it modally over `parent` and deletes it when it
// closes. False (and nothing shown) when no window is registered under that name yet.
bool OpenWindow(const QString& name, QWidget* parent);

// Names of the windows opened by the main window other than through a menu entry.
namespace windownames {
// Data backup `TForm_back`, opened for every operator.
inline constexpr char kBackup[] = "数据备份";
// SMS settings `Tfrm_dxqf`.
inline constexpr char kSmsSettings[] = "短信设置";
// The members' important dates `TForm_b_rqtx` with "启动时显示" ticked, shown once at start.
inline constexpr char kStartupReminder[] = "启动提醒";
}  // namespace windownames

}  // namespace client
