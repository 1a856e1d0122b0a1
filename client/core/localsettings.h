#pragma once

#include <QString>

namespace common {
class ConfigIni;
}

namespace client {

// Per-computer settings (names in localkeys.h).

// One text value of the key "vmSoft"; a missing value reads as empty. Never reports errors.
QString ReadLocal(const QString& name);
void WriteLocal(const QString& name, const QString& value);

// Config.ini beside the program, section "Set". The forms without an ini use that file.
// The cash drawer ("qianxiang") is used unless the value is "false"; a missing key reads as
// "false". Written as "true" / "false".
bool CashDrawerInUse(const common::ConfigIni& ini);
bool CashDrawerInUse();
void SetCashDrawerInUse(common::ConfigIni& ini, bool inUse);
void SetCashDrawerInUse(bool inUse);
// Serial port of the customer display ("gkxs"); empty for none.
QString CustomerDisplayPort(const common::ConfigIni& ini);
QString CustomerDisplayPort();
void SetCustomerDisplayPort(common::ConfigIni& ini, const QString& port);
void SetCustomerDisplayPort(const QString& port);

}  // namespace client
