/*
 * Lists the main window's menu entries in order and decides which of them an operator may use.
 * buildEntries walks the menus in display order, and each add records the current menu, the open
 * sub-menu's caption as parent, and whether a separator comes before the entry. MainMenuEntries
 * builds that list once and keeps it. FindMenuEntry, FixedEntries, ShortcutStripCaptions and
 * EnabledEntries all work by caption, so captions serve as the keys between them.
 */
#include "client/core/mainmenu.h"

namespace client {
namespace {

QList<MenuEntry> buildEntries()
{
    QList<MenuEntry> entries;
    QString menu;
    QString parent;
    bool separator = false;
    // The separator flag is used by the next add and then cleared, so "separator = true" puts a
    // line only before the entry that follows.
    auto add = [&](const char* caption, const char* name, bool heading = false) {
        entries.append({menu, parent, QString::fromUtf8(caption), QString::fromUtf8(name), heading, separator});
        separator = false;
    };
    // Opens a sub-menu under the heading; `endSub` returns to the menu's top level.
    auto sub = [&](const char* caption, const char* name) {
        // The heading is added while parent still names the outer level, so the heading sits at
        // the menu's top level and only the entries after it get it as parent.
        add(caption, name, true);
        parent = QString::fromUtf8(caption);
    };
    auto endSub = [&] { parent.clear(); };

    menu = QStringLiteral("前台管理");
    add("消费结帐", "xfjzh");
    add("快速通道", "xfjzh_td");
    add("兑换礼品", "thsp");
    add("交班管理", "jbgl");

    menu = QStringLiteral("会员管理");
    add("会员档案", "hyxx");
    add("会  员  卡", "card_gl");

    menu = QStringLiteral("报表管理");
    add("充值明细表", "b_chzh");
    add("收款明细表", "b_skmx");
    add("取现明细表", "b_qxj");
    add("商品消费明细表", "b_xsmx");
    add("礼品兑换明细表", "b_lpth");
    add("限次商品购买明细表", "b_xcsp");
    add("限时商品购买明细表", "b_xssp");
    separator = true;
    add("月消费额汇总表", "b_yfhz");
    add("商品消费汇总表", "b_xfhz");
    add("区域消费额汇总表", "b_gshz");
    add("客户消费汇总表", "b_khlxhz");
    separator = true;
    add("会员重要节日表", "b_rqtx");
    add("员工重要节日表", "b_yg_rqtx");
    separator = true;
    sub("提成表", "tchb");
    add("售卡提成表", "b_cardtch");
    add("商品提成表", "b_spth");
    endSub();
    separator = true;
    add("会员卡积分表", "b_jf");
    add("会员卡余额表", "b_chzhye");
    add("限次商品余表", "b_xcye");
    add("限时商品余表", "b_xsye");
    separator = true;
    add("现金综合明细表", "b_zhtjb");
    add("会员卡变更记录表", "b_cardjl");
    add("会员卡请假、延时表", "b_ysh");
    separator = true;
    sub("进销存明细表", "jxcmxb");
    add("采购收货明细表", "b_cgsh");
    add("采购退货明细表", "b_cgthd");
    add("销售退货明细表", "b_xsthd");
    add("仓库调拨明细表", "b_ckdbd");
    add("仓库盘点明细表", "b_ckpdd");
    endSub();
    sub("进销存汇总表", "jxchzb");
    add("采购收货汇总表", "b_hz_cgsh");
    add("采购退货汇总表", "b_hz_cgthd");
    add("销售退货汇总表", "b_hz_xsthd");
    add("仓库调拨汇总表", "b_hz_ckdbd");
    add("仓库盘点汇总表", "b_hz_ckpdd");
    endSub();
    add("商品库存表", "b_spkc");
    add("销售毛利表", "b_spml");

    menu = QStringLiteral("进销存管理");
    add("采购收货", "cgsh");
    add("采购退货", "cgthd");
    add("销售退货", "xsthd");
    add("仓库调拨", "dbd");
    add("仓库盘点", "pdd");

    menu = QStringLiteral("系统管理");
    add("系统设置", "xtszh");
    add("数据管理", "data_gl");
    add("修改密码", "xgmm");
    separator = true;
    add("上传文件", "scwj");
    add("下载文件", "xzwj");
    separator = true;
    add("退出系统", "tcxt");
    return entries;
}

}  // namespace

const QStringList& MainMenus()
{
    static const QStringList menus{QStringLiteral("前台管理"), QStringLiteral("会员管理"), QStringLiteral("报表管理"),
                                   QStringLiteral("进销存管理"), QStringLiteral("系统管理")};
    return menus;
}

const QList<MenuEntry>& MainMenuEntries()
{
    // Built on first call; FindMenuEntry's pointers point into this list and stay valid for the
    // program's life.
    static const QList<MenuEntry> entries = buildEntries();
    return entries;
}

const MenuEntry* FindMenuEntry(const QString& caption)
{
    // Returns the first entry with exactly this caption, inner spaces included, or null if there
    // is none.
    for (const MenuEntry& entry : MainMenuEntries())
        if (entry.caption == caption) return &entry;
    return nullptr;
}

const QStringList& ShortcutStripCaptions()
{
    static const QStringList captions{QStringLiteral("商品库存表"),         QStringLiteral("商品消费明细表"),
                                      QStringLiteral("取现明细表"),         QStringLiteral("充值明细表"),
                                      QStringLiteral("限时商品购买明细表"), QStringLiteral("销售毛利表"),
                                      QStringLiteral("商品消费汇总表"),     QStringLiteral("收款明细表"),
                                      QStringLiteral("礼品兑换明细表"),     QStringLiteral("限次商品购买明细表"),
                                      QStringLiteral("限时商品余表"),       QStringLiteral("月消费额汇总表"),
                                      QStringLiteral("会员重要节日表"),     QStringLiteral("会员卡变更记录表"),
                                      QStringLiteral("会员卡请假、延时表"), QStringLiteral("限次商品余表"),
                                      QStringLiteral("现金综合明细表"),     QStringLiteral("员工重要节日表"),
                                      QStringLiteral("区域消费额汇总表"),   QStringLiteral("客户消费汇总表")};
    return captions;
}

const QStringList& FixedEntries()
{
    static const QStringList captions{QStringLiteral("修改密码"),          QStringLiteral("退出系统"),
                                      QStringLiteral("系统设置"),          QStringLiteral("员工重要节日表"),
                                      QString::fromUtf8(kEntryMemberCard), QStringLiteral("进销存汇总表"),
                                      QStringLiteral("进销存明细表"),      QStringLiteral("下载文件")};
    return captions;
}

QSet<QString> EnabledEntries(bool admin, const QStringList& rows)
{
    QSet<QString> enabled;
    // Admin gets every entry caption and skips the card-permission check below.
    if (admin) {
        for (const MenuEntry& entry : MainMenuEntries()) enabled.insert(entry.caption);
        return enabled;
    }
    for (const QString& caption : FixedEntries()) enabled.insert(caption);
    // Each permission row is compared with the trimmed caption, and the caption is stored as
    // written in the menu. A row that matches no entry is ignored.
    for (const QString& row : rows) {
        for (const MenuEntry& entry : MainMenuEntries()) {
            if (entry.caption.trimmed() == row) {
                enabled.insert(entry.caption);
                // Only the first entry whose trimmed caption matches is enabled.
                break;
            }
        }
    }
    enabled.insert(QStringLiteral("提成表"));
    // The member-card entry is removed without kPermissionAdd among the rows, even though
    // FixedEntries added it above.
    if (!rows.contains(QString::fromUtf8(kPermissionAdd))) enabled.remove(QString::fromUtf8(kEntryMemberCard));
    return enabled;
}

}  // namespace client
