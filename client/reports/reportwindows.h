#pragma once

#include <QList>
#include <QString>

#include "client/reports/reportdescription.h"

namespace client {

// Registers the report catalogue and the data-tool windows opened by name (the card register's
// universal query), and makes the export window the "导出" of every list window.
void RegisterReportWindows();

// The recharge details "充值明细表".
const ReportDescription& RechargeDetailsReport();
// Every member and sales report, registered under its menu caption.
const QList<ReportDescription>& ReportCatalogue();
const ReportDescription* FindReport(const QString& caption);

}  // namespace client
