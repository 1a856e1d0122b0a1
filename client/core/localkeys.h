#pragma once

// Names of the per-computer settings: the values of the settings keys (one INI file per key in
// the settings folder, see common/localsettings.h) and the keys of the program's Config.ini.
// Windows use these constants rather than spelling the names themselves.

namespace client::localkeys {

// --- Key "vmSoft": text values read and written with ReadLocal / WriteLocal.

// Last operator code that logged in on this computer (launcher).
inline constexpr char kCzy[] = "czy";
// Branch code and name this computer serves; the code is used for "admin".
inline constexpr char kFdbh[] = "fdbh";
inline constexpr char kFdmch[] = "fdmch";
// "True": show the members' (staff's) important dates at start.
inline constexpr char kRshtxbs[] = "rshtxbs";
inline constexpr char kYgrshtxbs[] = "ygrshtxbs";
// Receipt printing ticked ("1") or not ("2") in checkout and in the quick channel.
inline constexpr char kJzhdy[] = "jzhdy";
inline constexpr char kJzhdyTd[] = "jzhdy_td";
// "1" after a successful SMS login test: the SMS service is in use.
inline constexpr char kDxfwqdl[] = "dxfwqdl";
// SMS server, port, user and password.
inline constexpr char kDxfwqmch[] = "dxfwqmch";
inline constexpr char kDxfwqdkh[] = "dxfwqdkh";
inline constexpr char kDxfwqyhm[] = "dxfwqyhm";
inline constexpr char kDxfwqmm[] = "dxfwqmm";  // scrambled with common::kSmsPasswordKey
// Holiday greeting pending ("1") and its date "yyyy-MM-dd".
inline constexpr char kDxdayFsbs[] = "dxday_fsbs";
inline constexpr char kDxdayDate[] = "dxday_date";
// Days in advance for birthday and anniversary greetings ("0" when empty).
inline constexpr char kDxday[] = "dxday";
// "1": greet members of all branches, otherwise only the operator's branch.
inline constexpr char kDxfzhjg[] = "dxfzhjg";
// Birthday greetings on ("1") and the date they were last sent.
inline constexpr char kDxbirth[] = "dxbirth";
inline constexpr char kBirthFsdate1[] = "birth_fsdate1";
// Anniversary greetings on ("1") and the date they were last sent.
inline constexpr char kDxjnr[] = "dxjnr";
inline constexpr char kJnrFsdate2[] = "jnr_fsdate2";

// IC card reader: "sim" (default) is the simulated card in the file "iccardfile" (default
// iccard.ini in the settings folder).
inline constexpr char kIcReader[] = "icreader";
inline constexpr char kIcCardFile[] = "iccardfile";
// The character device of the cash drawer (the receipt printer's port); default /dev/usb/lp0.
inline constexpr char kQianxiangDev[] = "qianxiangdev";

// --- Key "vmSofttm": label printing switches (booleans).

inline constexpr char kDytm[] = "dytm";    // print the bar code
inline constexpr char kDymch[] = "dymch";  // print the name
inline constexpr char kDydj[] = "dydj";    // print the price

// --- Key "Tarnwell": one group per grid key, values per column position i counted from 0.

inline constexpr char kGridColumnWidth[] = "columns";            // + i: width as decimal text
inline constexpr char kGridColumnField[] = "columns_name";       // + i: field name
inline constexpr char kGridColumnCaption[] = "columns_caption";  // + i: title

// --- Config.ini beside the program, section "Set".

inline constexpr char kIniIp[] = "IP";
inline constexpr char kIniPort[] = "Port";
// Cash drawer used unless the value is "false"; a missing key reads as "false".
inline constexpr char kIniQianxiang[] = "qianxiang";
// Serial port of the customer display; empty for none.
inline constexpr char kIniGkxs[] = "gkxs";

}  // namespace client::localkeys
