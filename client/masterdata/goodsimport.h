#pragma once

#include <QString>

#include <optional>

namespace client {

class Sheet;

// The goods import: from row 2 down to the first row whose first cell is empty, columns 1 to 6
// are code, name, category code, unit, purchase price and selling price.

// The insert for one sheet row; nothing when the row cannot be written as it stands (a text
// longer than its column, a price that is not a number). Texts are quoted, prices canonical,
// an empty price is 0.
std::optional<QString> GoodsImportStatement(const Sheet& sheet, int row);

struct GoodsImportResult {
    int imported = 0;   // rows written
    int failedRow = 0;  // the sheet row that stopped the import; 0 when none did
};

// Writes the rows one by one and stops at the first that is refused or fails on the server;
// the rows before it stay. No message.
GoodsImportResult ImportGoodsSheet(const Sheet& sheet);

// The whole action for a chosen file: no file "商品信息.xls文件不存在，请确认"; an unreadable
// workbook "导入文件不对！或文件正打开，请先关闭该文件！"; a failing row
// "保存失败,请检查第<row>行商品". True when every row was written.
bool ImportGoodsFile(const QString& path);

}  // namespace client
