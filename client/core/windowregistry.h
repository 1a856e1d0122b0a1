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

// What an entry says while no window is registered under its name.
inline constexpr char kNotProvided[] = "该功能尚未提供";

// Creates the window registered for `name`, runs it modally over `parent` and deletes it when it
// closes. When no window is registered under that name yet it says kNotProvided and answers
// false, so no entry, key or button is ever silent; registering the window ends the message.
bool OpenWindow(const QString& name, QWidget* parent);
// Says kNotProvided (for a control whose feature is not installed yet).
void SayNotProvided();

// Names of the windows opened by the main window other than through a menu entry.
namespace windownames {
// Data backup `TForm_back`, opened for every operator.
inline constexpr char kBackup[] = "数据备份";
// SMS settings `Tfrm_dxqf`.
inline constexpr char kSmsSettings[] = "短信设置";
// The members' important dates `TForm_b_rqtx` with "启动时显示" ticked, shown once at start.
inline constexpr char kStartupReminder[] = "启动提醒";

// The card services, opened from the card register `TForm_card_gl` (the parent) for its current
// card (`cards()` stands on it) after the register's own checks. When one closes, the register
// reads that card again (or its whole list after a reissue, a batch issue or an import).
inline constexpr char kCardLoss[] = "会员卡挂失";          // TForm_card_gs mode 1
inline constexpr char kCardCancelLoss[] = "会员卡解挂";    // TForm_card_gs mode 2
inline constexpr char kCardPassword[] = "修改卡密码";      // TForm_card_gs mode 3
inline constexpr char kCardReissue[] = "会员补卡";         // TForm_card_bf
inline constexpr char kCardTransfer[] = "会员卡过户";      // TForm_card_gh
inline constexpr char kCardLeave[] = "会员卡延时";         // TForm_card_ysh (leave or extension)
inline constexpr char kCardBatchIssue[] = "批量发卡";      // TForm_card_pl
inline constexpr char kCardWithdrawal[] = "会员卡取现金";  // TForm_card_qxj
// The register's spreadsheet import into s_card, and its universal query (third mode), which
// hands its condition to the register with TForm_card_gl::showCondition.
inline constexpr char kCardImport[] = "会员卡导入";
inline constexpr char kCardQuery[] = "会员卡查询";
// The member list's spreadsheet import into s_hy_ren (TForm_dr_data over TForm_hyxx).
inline constexpr char kMemberImport[] = "会员档案导入";
}  // namespace windownames

}  // namespace client
