#pragma once

#include <QString>

#include <functional>

#include "client/checkout/salecalc.h"
#include "common/money.h"

namespace common {
class DataSet;
}

namespace client {

// The settlement of a sale without widgets or server: the checks of "结帐(PageDown)" in their
// order, the signed bill, the daily limit, the posting call and the receipt's texts. The checkout
// window (and the quick channel) run them and show what they answer.

inline constexpr char kStoredValueShort[] = "储值卡金额不够！";
inline constexpr char kStoredBeyondReceivable[] = "储值卡金额不能大于应收金额";
inline constexpr char kWalletShort[] = "电子钱包不足";
inline constexpr char kCountsShort[] = "计次卡消费数量不足！";
inline constexpr char kPaymentWrong[] = "收款金额不对，不能结帐";
inline constexpr char kNotVerified[] = "没有通过会员密码验证，不能结帐";
inline constexpr char kDailyLimitReached[] = "该卡今天最大销售金额已到";
inline constexpr char kPostingFailed[] = "保存失败";

// The payment panel at the moment of checkout.
struct SettlementInput {
    PaymentFigures pay;
    common::Money change;
    bool storedEntered = false;   // the stored-value field holds a text
    bool card = false;            // a card number stands in the card field
    common::Money balance;        // the card's stored value (ye)
    common::Money walletBalance;  // the card's wallet (dzye)
};

// Which field a refusal sends the focus to.
enum class SettlementFocus { None, StoredValue };

struct SettlementRefusal {
    QString message;  // empty: no refusal
    SettlementFocus focus = SettlementFocus::None;
    bool refused() const { return !message.isEmpty(); }
};

// The checks before verification, in order:
//  1. stored value entered and above the balance: "储值卡金额不够！" (focus the stored value);
//  2. cash, UnionPay, coupon and signed all 0 and stored value above the receivable:
//     "储值卡金额不能大于应收金额" (focus the stored value);
//  3. with a card: wallet above the wallet balance "电子钱包不足"; then `countsShort()` (asked only
//     here: a reserved count beyond the uses left) "计次卡消费数量不足！";
//  4. the payment must fit (PaymentFits): "收款金额不对，不能结帐".
SettlementRefusal CheckSettlement(const SettlementInput& in, const std::function<bool()>& countsShort);

// No payment amount is negative, has a fraction of a cent or exceeds 99999999.99, the change is
// not negative, and what the payments leave after the change is between 0 and the receivable.
bool PaymentFits(const PaymentFigures& pay, common::Money change);

// A daily limit (not 0) is reached when today's sales of the card and this receivable exceed it.
bool DailyLimitReached(common::Money limit, common::Money soldToday, common::Money receivable);
// "select sum(ysje) as je from t_sale_hz where xxrq>='<today>' and xxrq<='<tomorrow>' and cardbh='<card>'"
QString DailySalesSql(const QString& card, const QDate& today);

// The signed-bill panel's "确定": the user must exist ("输入用户编号不存在"), the typed password
// must be his (checked by the server, "密码不对！"), and the amount must be within the user's
// limit ("签单金额超出允许的最大值"). Empty when it may sign.
QString SignedBillRefusal(bool userFound, bool passwordRight, common::Money amount, common::Money limit);

// What the posting call passes.
struct PostingArgs {
    QString czy, gsbh;
    common::Money xj, chzh, yinlian, yhq, jck, xsk, qd, ysje, ssje, dzje, jckje, zhl;
    QString qdr;  // signer
    QString cardbh, hybh, hyzjm, cardzjm, cardjsr;
    int bs = 0;   // window kind of the lines
    QString jsr;  // the introducer chosen at this sale (the text before "-")
};
// "exec p_save_jzh ..." with the texts quoted and the numbers in canonical form.
QString PostingSql(const PostingArgs& args);

// The receipt's header field list: the `zhi` of every tail item row, in their order, joined with
// "," (rows without one are left out); and the header row's select for a document.
QString HeaderFieldList(const common::DataSet& tailItems);
QString HeaderRowSql(const QString& fieldList, const QString& documentNumber);

// "剩余次数:" and the uses left as a whole number; "剩余次数:" alone without a package line.
QString RemainingCountText(bool found, common::Money usesLeft);

// The status line after a posting: "结帐完成  单号：<dh>  金额：<amount>  找零：<change>".
QString PostedSaleText(const QString& documentNumber, const QString& amount, const QString& change);

}  // namespace client
