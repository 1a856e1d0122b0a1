/*
 * Turns spreadsheet rows into s_goods insert statements and runs them one at a time, stopping at
 * the first row that cannot be built or fails on the server. ImportGoodsFile wraps this with a
 * message for a missing path, an unreadable workbook or a failing row.
 */
#include "client/masterdata/goodsimport.h"

#include "client/core/remotecommands.h"
#include "client/core/spreadsheet.h"
#include "client/core/sqlvalues.h"
#include "client/masterdata/tform_goods.h"
#include "common/dialogs.h"
#include "common/gbk.h"
#include "common/quoting.h"

namespace client {
namespace {

// Byte lengths of the text columns of s_goods.
constexpr int kCodeBytes = 20;
constexpr int kNameBytes = 50;
constexpr int kCategoryBytes = 10;
constexpr int kUnitBytes = 10;

// The length is counted in GBK bytes, not characters. For example, 26 Chinese characters are 52
// bytes and exceed the 50-byte name limit. An empty cell passes and is quoted as empty text.
std::optional<QString> text(const Sheet& sheet, int row, int column, int maxBytes)
{
    const QString t = sheet.cell(row, column).trimmed();
    if (common::GbkLength(t) > maxBytes) return std::nullopt;
    return common::QuoteSql(t);
}

// An empty price becomes "0"; any other text goes through CanonicalNumber, which may give nothing
// and so refuse the row.
std::optional<QString> price(const Sheet& sheet, int row, int column)
{
    const QString t = sheet.cell(row, column).trimmed();
    if (t.isEmpty()) return QStringLiteral("0");
    return CanonicalNumber(t);
}

}  // namespace

std::optional<QString> GoodsImportStatement(const Sheet& sheet, int row)
{
    const auto code = text(sheet, row, 1, kCodeBytes);
    const auto name = text(sheet, row, 2, kNameBytes);
    const auto category = text(sheet, row, 3, kCategoryBytes);
    const auto unit = text(sheet, row, 4, kUnitBytes);
    const auto purchase = price(sheet, row, 5);
    const auto selling = price(sheet, row, 6);
    if (!code || !name || !category || !unit || !purchase || !selling) return std::nullopt;
    // The mnemonic is built from the raw, untrimmed code and name cells.
    const QString mnemonic = GoodsMnemonic(sheet.cell(row, 1), sheet.cell(row, 2));
    return QStringLiteral("insert into s_goods (bh,mch,lbbh,dw,jj,dj,zjm) values (") + *code + QLatin1Char(',') +
           *name + QLatin1Char(',') + *category + QLatin1Char(',') + *unit + QLatin1Char(',') + *purchase +
           QLatin1Char(',') + *selling + QLatin1Char(',') + common::QuoteSql(mnemonic) + QLatin1Char(')');
}

GoodsImportResult ImportGoodsSheet(const Sheet& sheet)
{
    GoodsImportResult result;
    // Reading starts at row 2 and ends at the first row whose code cell is empty after trimming. A
    // row with blank code but other data therefore ends the import.
    for (int row = 2; !sheet.cell(row, 1).trimmed().isEmpty(); ++row) {
        const auto statement = GoodsImportStatement(sheet, row);
        // When the statement could not be built, TryExecSql is never called. Rows already inserted
        // are not undone.
        if (!statement || !TryExecSql(*statement)) {
            result.failedRow = row;
            break;
        }
        ++result.imported;
    }
    return result;
}

bool ImportGoodsFile(const QString& path)
{
    // An empty path, such as a cancelled file dialog, is reported as a missing file.
    if (path.isEmpty()) {
        common::Dialogs::message(QStringLiteral("商品信息.xls文件不存在，请确认"), QStringLiteral("提示"));
        return false;
    }
    const auto sheet = ReadFirstSheet(path);
    if (!sheet) {
        common::Dialogs::message(QStringLiteral("导入文件不对！或文件正打开，请先关闭该文件！"));
        return false;
    }
    const GoodsImportResult result = ImportGoodsSheet(*sheet);
    if (result.failedRow > 0) {
        common::Dialogs::message(QStringLiteral("保存失败,请检查第") + QString::number(result.failedRow) +
                                 QStringLiteral("行商品"));
        return false;
    }
    return true;
}

}  // namespace client
