#pragma once

#include <QList>

#include "client/reports/reportdescription.h"

namespace client {

// The stock reports on the report frame: a detail and a summary for each of the five stock
// documents, the stock list and the gross margin. The eleven table reports ask through the
// universal query on opening (modes 15 to 20); an operator who may not query other branches sees
// only the own branch, whatever the condition names.
QList<ReportDescription> StockReports();

}  // namespace client
