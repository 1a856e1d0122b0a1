/*
 * Turns the contents of the settings window's pages into checks and command lists, without
 * touching widgets. Each page has a Check function that returns the first Refusal it meets (a
 * message and the objectName to focus). It also has a Statements function that builds the commands
 * its save sends. Most of these are p_system_param calls built by ParamCallSql, with the stored
 * name taken from ParamName. Flag rows come from the static FlagParams table, and typed numbers
 * are normalised by canonicalOr before they are written.
 */
#include "client/masterdata/settingsrules.h"

#include "client/core/sqlvalues.h"
#include "client/masterdata/settingsfields.h"
#include "common/money.h"
#include "common/quoting.h"
#include "common/scrambler.h"

namespace client {
namespace {

using common::QuoteSql;

// A row that is missing from the map counts as unticked, because QMap::value returns false for an
// absent key, so the result is "0".
QString flag(const QMap<int, bool>& flags, int sn)
{
    return flags.value(sn) ? QStringLiteral("1") : QStringLiteral("0");
}

// A positive number in canonical form, or the fallback.
QString canonicalOr(const QString& text, const QString& fallback)
{
    const auto n = CanonicalNumber(text.trimmed());
    return n ? *n : fallback;
}

// Emptiness is tested first, so a blank field gets the `empty` message. Any other text that
// PositiveNumber rejects, such as letters, 0 or a negative number, gets `notPositive`.
std::optional<Refusal> positive(const QString& text, const char* empty, const char* notPositive, const char* field)
{
    if (text.trimmed().isEmpty()) return Refusal{QString::fromUtf8(empty), QString::fromLatin1(field)};
    if (!PositiveNumber(text)) return Refusal{QString::fromUtf8(notPositive), QString::fromLatin1(field)};
    return std::nullopt;
}

}  // namespace

QStringList SettingsPageCaptions()
{
    // The order must match the page indexes: index 8 is kNoPermissionPage, and 1, 3 and 5 are the
    // pages named in FlagParams.
    return {QStringLiteral("商品项目设置"), QStringLiteral("会员卡设置"),         QStringLiteral("用户设置"),
            QStringLiteral("小票打印设置"), QStringLiteral("会员档案自定义信息"), QStringLiteral("其它设置"),
            QStringLiteral("供应商设置"),   QStringLiteral("短息服务设置"),       QStringLiteral("你没有可以操作")};
}

QList<int> VisibleSettingsPages(bool admin, const QStringList& grantedNames)
{
    const QStringList captions = SettingsPageCaptions();
    QList<int> shown;
    // The loop stops before kNoPermissionPage, so that page never appears next to real pages. An
    // admin gets indexes 0 to 7.
    for (int i = 0; i < kNoPermissionPage; ++i) {
        if (admin) {
            shown.append(i);
            continue;
        }
        for (const QString& name : grantedNames) {
            // The match is exact after trimming on both sides. For example, the granted names {"
            // 用户设置 "} give {2}.
            if (name.trimmed() == captions.at(i).trimmed()) {
                shown.append(i);
                break;
            }
        }
    }
    // With no grant matching any caption, the only page shown is the no-permission page, so the
    // result is {8}.
    if (shown.isEmpty()) shown.append(kNoPermissionPage);
    return shown;
}

const QList<FlagParam>& FlagParams()
{
    // The table is built once, on the first call, and every later call returns the same list. Its
    // order is the order of `raw`, and `name` differs from `caption` in several rows (10, 8 and
    // others).
    static const QList<FlagParam> params = [] {
        struct Raw {
            int sn;
            const char* name;
            const char* caption;
            int page;
        };
        static const Raw raw[] = {
            {3, "结帐时不允许手动输入会员卡号", "结帐时不允许手动输入会员卡号", 1},
            {4, "会员自动升级", "会员自动升级", 1},
            {7, "充值积分", "会员卡充值积分", 1},
            {8, "消费使用卡储值积分", "消费使用储值卡积分", 1},
            {9, "消费使用计次卡积分", "消费使用计次卡积分", 1},
            {23, "现金、银联积分", "现金、银联积分", 1},
            {24, "消费使用优惠劵积分", "消费使用优惠劵积分", 1},
            {28, "签单积分", "签单积分", 1},
            {10, "结帐是打印小票分数", "结帐打印小票份数", 3},
            {12, "结帐时自动将应收金额取整", "结帐时自动将应收金额取整", 5},
            {13, "结帐时自动将应收金额四舍五入", "结帐时自动将应收金额四舍五入", 5},
            {16, "充值折对现金比例", "充值折对现金比例", 5},
            {18, "会员卡结帐密码验证", "会员卡结帐密码验证", 5},
            {19, "会员卡兑换商品密码验证", "会员卡兑换商品密码验证", 5},
            {20, "计次卡次数累计", "计次卡次数累计", 5},
            {21, "电子钱包累计", "电子钱包金额累计", 5},
            {25, "结帐后打印小票", "结帐后打印小票", 5},
            {26, "电子钱包打折", "电子钱包消费额打折", 5},
            {30, "启动生日提醒", "启动生日纪念日提醒", 5},
            {31, "消费提醒", "消费提醒", 5},
            {33, "兑换商品参于进销存", "兑换商品参于进销存管理", 5},
            {34, "快速限次", "限次快速刷卡", 5},
            {35, "快速限时", "限时快速刷卡", 5},
            {38, "现金结账", "现金结账", 5},
            {39, "银联结账", "银联结账", 5},
            {40, "储值卡结账", "储值卡结账", 5},
            {41, "优惠券结账", "优惠券结账", 5},
            {42, "电子钱包结账", "电子钱包结账", 5},
            {43, "消费显示照片", "消费显示照片", 5},
        };
        QList<FlagParam> out;
        for (const Raw& r : raw) out.append({r.sn, QString::fromUtf8(r.name), QString::fromUtf8(r.caption), r.page});
        return out;
    }();
    return params;
}

QString FlagObjectName(int sn)
{
    // For example, sn 13 gives "cs13_CheckBox", the name CheckOtherPage focuses when rows 12 and
    // 13 are both ticked.
    return QStringLiteral("cs%1_CheckBox").arg(sn);
}

QString ParamName(int sn)
{
    // The flag table is searched first, and the switch covers the value rows. Rows 1 and 2 share
    // one name, and any other sn (44 to 47, for instance) gives an empty QString.
    for (const FlagParam& p : FlagParams())
        if (p.sn == sn) return p.name;
    switch (sn) {
        case 1:
        case 2:
            return QStringLiteral("启用IC卡管理");
        case 5:
            return QStringLiteral("会员一次消费");
        case 6:
            return QStringLiteral("推荐1名会员,介绍人奖励");
        case 11:
            return QStringLiteral("小票打印份数");
        case 17:
            return QStringLiteral("充值折对现金比例值");
        case 22:
            return QStringLiteral("积分公式");
        case 27:
            return QStringLiteral("消费介绍人奖励");
        case 32:
            return QStringLiteral("会员一次消费介绍人积分");
        case 36:
            return QStringLiteral("四舍五入位数");
        case 37:
            return QStringLiteral("单位名称");
        default:
            return {};
    }
}

QString ParamCallSql(const QString& value, int sn)
{
    // The value and the name are both quoted with QuoteSql, while sn is inserted as a bare number.
    return QStringLiteral("exec p_system_param %1,%2,%3")
        .arg(QuoteSql(value), QString::number(sn), QuoteSql(ParamName(sn)));
}

QString CardSwitchSql(bool icOn, const QString& trimmedPassword)
{
    // The delete removes both rows before the insert, so afterwards exactly one of them exists.
    // Row 1 means on and holds the scrambled password; row 2 means off and holds an empty value.
    const int sn = icOn ? 1 : 2;
    const QString value = icOn ? common::ScrambleString(trimmedPassword, common::kCardPasswordKey) : QString();
    return QStringLiteral(
               "delete from s_system_param where sn=1 or sn=2;"
               "insert into s_system_param (sn,paramvalue,remark) values (%1,%2,%3)")
        .arg(QString::number(sn), QuoteSql(value), QuoteSql(ParamName(sn)));
}

bool PositiveNumber(const QString& text)
{
    // The trimmed text must parse as Money and compare greater than a default-constructed Money,
    // otherwise the result is false.
    const auto money = common::Money::parse(text.trimmed());
    return money && *money > common::Money();
}

std::optional<Refusal> CheckCardPage(const CardPage& page)
{
    const QString password = page.password.trimmed();
    // The checks run in the order the fields appear, and only the first failure is reported.
    if (page.icOn && password.isEmpty())
        return Refusal{QStringLiteral("卡密码不能为空！"), QString::fromLatin1(fields::kCardPassword)};
    // With no stored password, any non-empty password is accepted. Otherwise the trimmed text must
    // equal the stored one exactly.
    if (page.icOn && !page.storedPassword.isEmpty() && password != page.storedPassword)
        return Refusal{QStringLiteral("请重输入密码"), QString::fromLatin1(fields::kCardPassword)};
    if (page.singleOn) {
        if (auto r =
                positive(page.singleAmount, "一次消费额不能为空！", "一次消费额不能小于零！", fields::kSingleAmount))
            return r;
        if (auto r = positive(page.singleReferrerPoints, "介绍人积分不能为空！", "介绍人积分不能小于零！",
                              fields::kSingleReferrer))
            return r;
    }
    if (page.referOn)
        if (auto r = positive(page.referPoints, "奖励分不能为空！", "奖励分不能小于零！", fields::kReferPoints))
            return r;
    if (page.walkInOn)
        if (auto r = positive(page.walkInPoints, "奖励分不能为空！", "奖励分不能小于零！", fields::kWalkInPoints))
            return r;
    return std::nullopt;
}

QStringList CardPageStatements(const CardPage& page)
{
    const QString zero = QStringLiteral("0");
    // The card switch goes first, followed by rows 3 and 4. The remaining rows follow in sn order,
    // except row 32, which goes right after row 5.
    QStringList out{CardSwitchSql(page.icOn, page.password.trimmed())};
    out << ParamCallSql(flag(page.flags, 3), 3) << ParamCallSql(flag(page.flags, 4), 4);
    // When one-time consumption is off, only row 5 is written, as "0". Row 32 keeps whatever value
    // it had before.
    if (page.singleOn)
        out << ParamCallSql(canonicalOr(page.singleAmount, zero), 5)
            << ParamCallSql(canonicalOr(page.singleReferrerPoints, zero), 32);
    else
        out << ParamCallSql(zero, 5);
    out << ParamCallSql(page.referOn ? canonicalOr(page.referPoints, zero) : zero, 6);
    for (int sn : {7, 8, 9}) out << ParamCallSql(flag(page.flags, sn), sn);
    out << ParamCallSql(page.integerFormula ? QStringLiteral("2") : QStringLiteral("1"), 22);
    for (int sn : {23, 24}) out << ParamCallSql(flag(page.flags, sn), sn);
    out << ParamCallSql(page.walkInOn ? canonicalOr(page.walkInPoints, zero) : zero, 27);
    out << ParamCallSql(flag(page.flags, 28), 28);
    return out;
}

std::optional<Refusal> CheckReceiptPage(const ReceiptPage& page)
{
    // Copies are checked only when printing copies is switched on.
    if (!page.copiesOn) return std::nullopt;
    const QString copies = page.copies.trimmed();
    if (copies.isEmpty()) return Refusal{QStringLiteral("打印份数不能为空"), QString::fromLatin1(fields::kCopies)};
    const auto n = CanonicalInteger(copies);
    // Text that CanonicalInteger rejects is refused just like a count below 2. For example, "1" is
    // refused and "3" passes.
    if (!n || n->toLongLong() < 2)
        return Refusal{QStringLiteral("打印份数至少为2"), QString::fromLatin1(fields::kCopies)};
    return std::nullopt;
}

QStringList ReceiptPageStatements(const ReceiptPage& page)
{
    // When copies are off and the text is not a whole number, the trimmed text is written to row
    // 11 as it stands.
    const auto n = CanonicalInteger(page.copies);
    return {ParamCallSql(page.copiesOn ? QStringLiteral("1") : QStringLiteral("0"), 10),
            ParamCallSql(n ? *n : page.copies.trimmed(), 11)};
}

std::optional<Refusal> CheckOtherPage(const OtherPage& page)
{
    // Rounding down (12) and rounding half-up (13) exclude each other, and the focus goes to row
    // 13's box.
    if (page.flags.value(12) && page.flags.value(13))
        return Refusal{QStringLiteral("应收金额取整和应收金额四舍五入只能取一个"), FlagObjectName(13)};
    if (page.displayOn && page.displayPort.trimmed().isEmpty())
        return Refusal{QStringLiteral("客显的使用端口不能为空！"), QString::fromLatin1(fields::kDisplayPort)};
    // The rounding position is required only while row 13 is ticked, but row 36 is written either
    // way.
    if (page.flags.value(13) && page.roundingPosition.trimmed().isEmpty())
        return Refusal{QStringLiteral("四舍五入位数不能为空！"), QString::fromLatin1(fields::kRounding)};
    if (page.flags.value(16)) {
        if (page.ratio.trimmed().isEmpty())
            return Refusal{QStringLiteral("折对比例不能为空！"), QString::fromLatin1(fields::kRatio)};
        // Any ratio that is not a number above 0 would turn a recharge into nothing or a debit.
        if (!PositiveNumber(page.ratio))
            return Refusal{QStringLiteral("折对比例不能为零！"), QString::fromLatin1(fields::kRatio)};
    }
    return std::nullopt;
}

QStringList OtherPageStatements(const OtherPage& page)
{
    QStringList out;
    out << ParamCallSql(flag(page.flags, 12), 12) << ParamCallSql(flag(page.flags, 13), 13)
        << ParamCallSql(page.roundingPosition.trimmed(), 36);
    out << ParamCallSql(flag(page.flags, 16), 16);
    // A ratio that is not a number above 0 is never stored; the neutral ratio takes its place.
    out << ParamCallSql(PositiveNumber(page.ratio) ? canonicalOr(page.ratio, QStringLiteral("1")) : QStringLiteral("1"),
                        17);
    for (int sn : {18, 19, 20, 21, 25, 26, 30, 31, 33, 34, 35}) out << ParamCallSql(flag(page.flags, sn), sn);
    out << ParamCallSql(page.organisation.trimmed(), 37);
    for (int sn : {38, 39, 40, 41, 42, 43}) out << ParamCallSql(flag(page.flags, sn), sn);
    return out;
}

std::optional<Refusal> CheckPhotoNames(const QStringList& names)
{
    // QStringList::value returns an empty string for a missing index, so a list shorter than three
    // is refused at its first missing slot.
    static const char* messages[] = {"照片一名称不能为空！", "照片二名称不能为空！", "照片三名称不能为空！"};
    static const char* fieldNames[] = {fields::kPhoto1, fields::kPhoto2, fields::kPhoto3};
    for (int i = 0; i < 3; ++i)
        if (names.value(i).trimmed().isEmpty())
            return Refusal{QString::fromUtf8(messages[i]), QString::fromLatin1(fieldNames[i])};
    return std::nullopt;
}

QStringList PhotoNameStatements(const QStringList& names)
{
    QStringList out;
    // Slots 0, 1 and 2 map to rows 44, 45 and 46. These are updates, so a row that does not exist
    // is not created.
    for (int i = 0; i < 3; ++i)
        out << QStringLiteral("update s_system_param set paramvalue=%1 where sn=%2")
                   .arg(QuoteSql(names.value(i).trimmed()))
                   .arg(44 + i);
    return out;
}

}  // namespace client
