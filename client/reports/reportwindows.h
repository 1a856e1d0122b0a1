#pragma once

namespace client {

struct ReportDescription;

// Registers the report catalogue and the data-tool windows opened by name (the card register's
// universal query), and makes the export window the "导出" of every list window.
void RegisterReportWindows();

// The recharge details "充值明细表".
const ReportDescription& RechargeDetailsReport();

}  // namespace client
