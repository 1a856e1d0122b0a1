#pragma once

#include "client/stock/tform_stockdoc.h"

namespace client {

// The five stock document windows: the document window with their kind's description.
class TForm_cgsh : public TForm_stockdoc {
    Q_OBJECT
public:
    explicit TForm_cgsh(QWidget* parent = nullptr) : TForm_stockdoc(StockKind(1), parent) {}
};
class TForm_cgthd : public TForm_stockdoc {
    Q_OBJECT
public:
    explicit TForm_cgthd(QWidget* parent = nullptr) : TForm_stockdoc(StockKind(2), parent) {}
};
class TForm_dbd : public TForm_stockdoc {
    Q_OBJECT
public:
    explicit TForm_dbd(QWidget* parent = nullptr) : TForm_stockdoc(StockKind(3), parent) {}
};
class TForm_pdd : public TForm_stockdoc {
    Q_OBJECT
public:
    explicit TForm_pdd(QWidget* parent = nullptr) : TForm_stockdoc(StockKind(4), parent) {}
};
class TForm_xsthd : public TForm_stockdoc {
    Q_OBJECT
public:
    explicit TForm_xsthd(QWidget* parent = nullptr) : TForm_stockdoc(StockKind(5), parent) {}
};

// Registers the five under the stock menu's entries ("采购收货" ... "仓库盘点").
void RegisterStockWindows();

}  // namespace client
