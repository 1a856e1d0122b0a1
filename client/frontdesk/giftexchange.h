#pragma once

#include <QString>

#include <optional>

#include "common/money.h"

namespace common {
class DataSet;
}

namespace client {

// Gift exchange without widgets: the statements on the operator's gift lines, the line's points
// and the call that books the exchange.

inline constexpr char kPointsShort[] = "卡积分不足，不能兑换商品";
inline constexpr char kEnterCard[] = "请输入会员卡号！";
inline constexpr char kExchangeNotVerified[] = "没有通过会员密码验证，不能兑换";
inline constexpr char kExchangeFailed[] = "保存失败";
inline constexpr char kExchangeSaved[] = "信息保存";

// The gifts offered: the goods that carry points when exchanged goods take part in the stock
// (parameter 33), else the gift catalogue; `text` narrows them by mnemonic or name.
QString GiftsSql(bool goodsCatalogue, const QString& text = QString());

// The operator's gift lines, each with its own number.
QString GiftLinesSql(const QString& czy);
QString AddGiftLineSql(const QString& czy, const QString& gsbh, const QString& card, const QString& gift,
                       const QString& name, common::Money piecePoints, int quantity);
QString DeleteGiftLineSql(const QString& czy, qint64 id);
QString VoidGiftLinesSql(const QString& czy);

// A quantity as typed: a whole number above 0, or nothing.
std::optional<int> GiftQuantity(const QString& text);
// Points of a line: points per piece × quantity.
common::Money GiftLinePoints(common::Money piecePoints, int quantity);
// The sum of the lines' points (`jf`).
common::Money GiftTotal(const common::DataSet& lines);

struct ExchangeArgs {
    QString gsbh, cardbh, czy;
    common::Money total;
    QString hybh, hyzjm, cardzjm;
    bool stock = false;  // parameter 33
};
// "exec p_save_th_lp 'gsbh','cardbh','czy',total,'hybh','hyzjm','cardzjm',stock"
QString ExchangeSql(const ExchangeArgs& args);

}  // namespace client
