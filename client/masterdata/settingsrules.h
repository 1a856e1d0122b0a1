#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "client/core/refusal.h"

namespace client {

// What the system settings window decides without widgets: which pages an operator sees, the
// checks of each page and the statements each save sends.

// Page captions in page order; the permission names of the pages are these captions.
QStringList SettingsPageCaptions();
inline constexpr int kNoPermissionPage = 8;
// Indexes of the pages shown: every page but the last for "admin"; otherwise the pages whose
// trimmed caption equals a trimmed granted name, or only the last page when there is none.
QList<int> VisibleSettingsPages(bool admin, const QStringList& grantedNames);

// A flag parameter and the check box that shows it ("1" ticked, "0" not).
struct FlagParam {
    int sn;
    QString name;     // stored name, passed to p_system_param
    QString caption;  // the check box's caption
    int page;         // the page whose save writes it
};
const QList<FlagParam>& FlagParams();
// The objectName of the check box of flag row `sn`.
QString FlagObjectName(int sn);
// The stored name of parameter `sn` (flags and value rows alike); empty when unknown.
QString ParamName(int sn);

// "exec p_system_param '<value>',<sn>,'<name>'".
QString ParamCallSql(const QString& value, int sn);
// Rows 1 and 2 replaced in one command text (one transaction): IC card management on stores
// the password scrambled with the card key in row 1; off leaves only row 2, empty.
QString CardSwitchSql(bool icOn, const QString& trimmedPassword);

// A refused save: Refusal (client/core/refusal.h), the message and the field that gets the focus.

// A number typed by the operator that must be above 0: empty, not a number, 0 or below fail.
bool PositiveNumber(const QString& text);

// The card page (page 1). `values` maps objectNames of its fields to their texts; `flags`
// the ticked state of its boxes (by objectName), `storedPassword` the card password read at
// opening (empty when none).
struct CardPage {
    bool icOn = false;
    QString password;
    QString storedPassword;
    bool singleOn = false;  // "会员一次消费"
    QString singleAmount;
    QString singleReferrerPoints;
    bool referOn = false;  // "推荐1名会员,介绍人奖励"
    QString referPoints;
    bool walkInOn = false;  // "散客一次消费介绍人奖励"
    QString walkInPoints;
    bool integerFormula = false;  // "C=A/B的整数部分"
    QMap<int, bool> flags;        // rows 3, 4, 7, 8, 9, 23, 24, 28
};
std::optional<Refusal> CheckCardPage(const CardPage& page);
// Every command of the save, in order; only to be sent after CheckCardPage passed.
QStringList CardPageStatements(const CardPage& page);

// The receipt page (page 3): copies printed at checkout.
struct ReceiptPage {
    bool copiesOn = false;
    QString copies;
};
std::optional<Refusal> CheckReceiptPage(const ReceiptPage& page);
QStringList ReceiptPageStatements(const ReceiptPage& page);

// The other settings (page 5).
struct OtherPage {
    QMap<int, bool> flags;  // rows 12, 13, 16, 18 ... 43 of page 5
    QString roundingPosition;
    bool displayOn = false;
    QString displayPort;
    QString ratio;  // row 17
    QString organisation;
};
std::optional<Refusal> CheckOtherPage(const OtherPage& page);
QStringList OtherPageStatements(const OtherPage& page);

// Photo slot names (page 4): rows 44 to 46 updated in place.
std::optional<Refusal> CheckPhotoNames(const QStringList& names);
QStringList PhotoNameStatements(const QStringList& names);

}  // namespace client
