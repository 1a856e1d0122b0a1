#pragma once

#include <QString>

namespace client {

// The numbered shop-wide parameters of s_system_param, read through the shared connection.
// Row 1 exists exactly while IC card management is on; flags are "1" (on) and "0" (off).

// The query both readers send for row `sn`.
QString ParamSql(int sn);

// True exactly when row `sn` exists and its value is "1" (a value "1 " is not on).
// Failing: "网络异常无法提取数据", abandon.
bool ParamFlag(int sn);
// The value of row `sn`, empty when there is no such row. Failing: as ParamFlag.
QString ParamText(int sn);

}  // namespace client
