// The windows of the operations module, registered under the captions the main window opens
// them by. Windows not listed here are not built yet: their entries open nothing.
#include "client/masterdata/windows.h"
#include "client/cards/cardwindows.h"
#include "client/checkout/tform_xfjzh.h"
#include "client/checkout/tform_xfjzh_td.h"
#include "client/core/mainhooks.h"
#include "client/fingerprint/tform_cjzw.h"
#include "client/frontdesk/tform_jbgl.h"
#include "client/frontdesk/tform_thsp.h"
#include "client/core/windowregistry.h"
#include "client/members/memberwindows.h"
#include "client/members/tform_hygl.h"
#include "client/reports/reportwindows.h"
#include "client/sms/smsgreetings.h"
#include "client/sms/tfrm_dxqf.h"
#include "client/stock/stockwindows.h"

namespace {

const bool kRegistered = [] {
    using client::RegisterWindow;
    RegisterWindow(QStringLiteral("系统设置"), client::CreateSettingsWindow);
    RegisterWindow(QStringLiteral("消费结帐"), client::CreateCheckoutWindow);
    RegisterWindow(QStringLiteral("快速通道"), client::CreateQuickChannelWindow);
    RegisterWindow(QStringLiteral("兑换礼品"), client::CreateGiftExchangeWindow);
    RegisterWindow(QStringLiteral("交班管理"), client::CreateHandoverWindow);
    RegisterWindow(QStringLiteral("修改密码"), client::CreatePasswordWindow);
    RegisterWindow(QStringLiteral("会员档案"), client::CreateMemberListWindow);
    RegisterWindow(QStringLiteral("会员重要节日表"), client::CreateMemberDatesWindow);
    RegisterWindow(QStringLiteral("员工重要节日表"), client::CreateStaffDatesWindow);
    RegisterWindow(QString::fromUtf8(client::windownames::kStartupReminder), client::CreateMemberDatesWindow);
    RegisterWindow(QStringLiteral("会  员  卡"), client::CreateCardRegisterWindow);
    client::RegisterCardServiceWindows();
    RegisterWindow(QString::fromUtf8(client::windownames::kSmsSettings), client::CreateSmsBroadcastWindow);
    // The SMS service starts with the main window: automatic login and the day's greetings.
    client::AddCreationHook(client::StartSmsService);
    // The member editor's "发卡" opens the card editor.
    client::SetMemberCardIssueAction(client::IssueCardForMember);
    // Its "采集指纹" opens the fingerprint enrolment.
    client::SetMemberFingerprintAction(client::EnrolFingerprint);
    client::RegisterReportWindows();
    client::RegisterStockWindows();
    return true;
}();

}  // namespace
