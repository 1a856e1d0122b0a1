/*
 * Defines the permission vocabulary as a fixed tree of group headings and leaves, and moves it
 * between that tree, a QTreeWidget, flat lists of leaf texts and SQL. The tree is built once and
 * shared through PermissionTree. FillPermissionTree must populate a widget before TickPermissions,
 * TickedPermissions or SetAllPermissions can find its items. PermissionRewriteSql turns a ticked
 * list into statements that replace an operator's stored rows.
 */
#include "client/masterdata/permissions.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "common/quoting.h"

namespace client {
namespace {

PermissionNode leaf(const char* text)
{
    return {QString::fromUtf8(text), {}};
}

PermissionNode group(const char* text, std::initializer_list<const char*> leaves)
{
    // A group's leaves are appended in the order given, which is the order the editor shows and
    // PermissionNames returns.
    PermissionNode g{QString::fromUtf8(text), {}};
    for (const char* l : leaves) g.children.append(leaf(l));
    return g;
}

QList<PermissionNode> buildTree()
{
    // Member management mixes a direct leaf, which comes first, with two subgroups, so the tree is
    // three levels deep there.
    PermissionNode members{QStringLiteral("会员管理"), {leaf("会员档案")}};
    members.children.append(group("会员档案信息", {"会员姓名", "证件号码", "固定电话", "手机", "地址"}));
    members.children.append(
        group("会  员  卡", {"增加", "修改", "删除", "会员卡充值", "赠电子钱包", "购置限次卡", "购置限时卡",
                             "会员卡挂失", "会员卡解挂", "会员卡补卡", "会员卡停用", "会员卡启用", "会员卡过户",
                             "修改卡密码", "延时/请假、取消", "批量发卡", "卡注销"}));
    return {
        group("前台管理", {"消费结帐", "快速通道", "兑换礼品", "交班管理", "任意打折"}),
        members,
        group("进销存管理",
              {"采购收货", "采购退货", "销售退货", "仓库调拨", "仓库盘点", "采购收货明细表", "采购退货明细表",
               "销售退货明细表", "仓库调拨明细表", "仓库盘点明细表", "采购收货汇总表", "采购退货汇总表",
               "销售退货汇总表", "仓库调拨汇总表", "仓库盘点汇总表", "商品库存表", "销售毛利表"}),
        group("报表管理",
              {"充值明细表",     "限次商品购买明细表", "限时商品购买明细表", "收款明细表",     "商品消费明细表",
               "商品消费汇总表", "月消费额汇总表",     "礼品兑换明细表",     "会员重要节日表", "会员卡余额表",
               "限次商品余表",   "限时商品余表",       "区域消费额汇总表",   "取现明细表",     "会员卡变更记录表",
               "现金综合明细表", "会员卡积分表",       "会员卡请假、延时表", "客户消费汇总表", "售卡提成表",
               "商品提成表"}),
        group("系统参数设置", {"商品项目设置", "会员卡设置", "用户设置", "小票打印设置", "会员档案自定义信息",
                               "其它设置", "供应商设置", "短息服务设置"}),
        leaf("查询其它分支机构"),
        leaf("短信服务"),
        leaf("修改打印销售退货单"),
        leaf("修改打印采购收货单"),
        leaf("修改打印采购退货单"),
        leaf("修改打印盘点单"),
        leaf("修改打印调拨单"),
        leaf("取消指纹验证"),
    };
}

// Walks depth first, so leaves come out in the order they appear in the tree.
void collectLeaves(const QList<PermissionNode>& nodes, QStringList* out)
{
    for (const PermissionNode& n : nodes) {
        if (n.isLeaf())
            out->append(n.text);
        else
            collectLeaves(n.children, out);
    }
}

void addItems(const QList<PermissionNode>& nodes, QTreeWidgetItem* parent, QTreeWidget* tree)
{
    for (const PermissionNode& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, n.text);
        Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable;
        // Only groups get auto tristate, so ticking a group ticks all its leaves and a partly
        // ticked group shows a partial tick.
        if (!n.isLeaf()) flags |= Qt::ItemIsAutoTristate;
        item->setFlags(flags);
        item->setCheckState(0, Qt::Unchecked);
        addItems(n.children, item, tree);
    }
}

}  // namespace

const QList<PermissionNode>& PermissionTree()
{
    // A function-local static is built on the first call and reused afterwards; C++ guarantees its
    // initialisation runs once.
    static const QList<PermissionNode> tree = buildTree();
    return tree;
}

QStringList PermissionNames()
{
    QStringList out;
    collectLeaves(PermissionTree(), &out);
    return out;
}

void FillPermissionTree(QTreeWidget* tree)
{
    tree->clear();
    tree->setHeaderHidden(true);
    addItems(PermissionTree(), nullptr, tree);
    tree->expandAll();
}

QStringList TickedPermissions(const QTreeWidget* tree)
{
    QStringList out;
    // The iterator walks the widget in pre-order, so results follow tree order; only childless
    // items count, so group headings never appear.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if ((*it)->childCount() == 0 && (*it)->checkState(0) == Qt::Checked) out.append((*it)->text(0));
    return out;
}

void TickPermissions(QTreeWidget* tree, const QStringList& names)
{
    for (const QString& name : names) {
        // Each name scans the whole widget from the top. A name equal to a group heading would
        // tick that group and, through auto tristate, all its leaves.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->text(0) == name) {
                (*it)->setCheckState(0, Qt::Checked);
                break;
            }
        }
    }
}

void SetAllPermissions(QTreeWidget* tree, bool ticked)
{
    // Only top-level items are set; auto tristate carries the state down to every leaf below them.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

QString PermissionRewriteSql(const QString& code, const QStringList& names)
{
    // The delete always comes first. For example, code "01" with names {"A", "B"} gives one delete
    // followed by two inserts, joined by ';'. An empty list yields just the delete, which clears
    // every permission.
    QStringList statements{QStringLiteral("delete from s_czy_qx where bh=") + common::QuoteSql(code)};
    for (const QString& name : names)
        statements.append(QStringLiteral("insert into s_czy_qx (bh,mch) values (%1,%2)")
                              .arg(common::QuoteSql(code), common::QuoteSql(name)));
    return statements.join(QLatin1Char(';'));
}

}  // namespace client
