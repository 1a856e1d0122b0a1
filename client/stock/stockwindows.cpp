/*
 * Registers the five stock document windows, each under its stock menu caption, with a factory
 * that creates that window on the parent widget it is given.
 */
#include "client/stock/stockwindows.h"

#include "client/core/windowregistry.h"

namespace client {

void RegisterStockWindows()
{
    RegisterWindow(QStringLiteral("采购收货"), [](QWidget* parent) { return new TForm_cgsh(parent); });
    RegisterWindow(QStringLiteral("采购退货"), [](QWidget* parent) { return new TForm_cgthd(parent); });
    RegisterWindow(QStringLiteral("销售退货"), [](QWidget* parent) { return new TForm_xsthd(parent); });
    RegisterWindow(QStringLiteral("仓库调拨"), [](QWidget* parent) { return new TForm_dbd(parent); });
    RegisterWindow(QStringLiteral("仓库盘点"), [](QWidget* parent) { return new TForm_pdd(parent); });
}

}  // namespace client
