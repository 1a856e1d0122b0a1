/*
 * Builds the goods settings page from two CatalogueListPage lists: goods from v_s_goods and gifts
 * from s_lp_goods. It adds a category filter and a search that both re-query the goods rows, a
 * label-printing menu whose three flags sit in a hidden panel and in local settings, and a
 * spreadsheet import. The page refreshes on non-spontaneous shows. Refresh reloads both lists,
 * rebuilds the filter and applies parameter 33, which hides the gift group and shows the points
 * column when gifts are ordinary goods.
 */
#include "client/masterdata/goodspage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/localkeys.h"
#include "client/core/params.h"
#include "client/core/printmodule.h"
#include "client/core/remotecommands.h"
#include "client/masterdata/cataloguelistpage.h"
#include "client/masterdata/goodsimport.h"
#include "client/masterdata/tform_dhsp.h"
#include "client/masterdata/tform_goods.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/quoting.h"

namespace client {
namespace {

const QString kAllGoods = QStringLiteral("select * from v_s_goods order by bh");
// The index order ties together the setting keys, m_labelChecks, m_labelFlags and the tm, mch, dj
// fields passed to the print module.
const char* const kLabelKeys[3] = {localkeys::kDytm, localkeys::kDymch, localkeys::kDydj};

}  // namespace

GoodsPage::GoodsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("goods_Page"));
    m_goods =
        new CatalogueListPage({QStringLiteral("s_goods"),
                               kAllGoods,
                               QStringLiteral("bh"),
                               QStringLiteral("商品编号："),
                               {QStringLiteral("添加商品"), QStringLiteral("修改商品"), QStringLiteral("删除商品")},
                               {{QStringLiteral("编号"), QStringLiteral("bh")},
                                {QStringLiteral("商品名称"), QStringLiteral("mch")},
                                {QStringLiteral("类别名称"), QStringLiteral("lbbhmch")},
                                {QStringLiteral("助记码"), QStringLiteral("zjm")},
                                {QStringLiteral("单位"), QStringLiteral("dw")},
                                {QStringLiteral("进价"), QStringLiteral("jj")},
                                {QStringLiteral("销售单价"), QStringLiteral("dj")},
                                {QStringLiteral("最低打折率"), QStringLiteral("zhl")},
                                {QStringLiteral("商品条码"), QStringLiteral("tm")},
                                {QStringLiteral("兑换积分"), QStringLiteral("jf")},
                                {QStringLiteral("提成"), QStringLiteral("tch")}},
                               [this](QWidget* p) { return new TForm_goods(m_giftsAreGoods, p); },
                               QString()},
                              this);
    m_goods->setObjectName(QStringLiteral("spxm_Page"));
    m_gifts =
        new CatalogueListPage({QStringLiteral("s_lp_goods"),
                               QStringLiteral("select * from s_lp_goods"),
                               QStringLiteral("bh"),
                               QStringLiteral("兑换商品编号："),
                               {QStringLiteral("添加商品"), QStringLiteral("修改商品"), QStringLiteral("删除商品")},
                               {{QStringLiteral("编号"), QStringLiteral("bh")},
                                {QStringLiteral("类别名称"), QStringLiteral("mch")},
                                {QStringLiteral("兑换积分"), QStringLiteral("jf")}},
                               [](QWidget* p) { return new TForm_dhsp(p); },
                               QString()},
                              this);
    m_gifts->setObjectName(QStringLiteral("dhsp_Page"));

    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("lb_Combo"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search_Edit"));
    m_search->installEventFilter(common::QuoteRefusal::instance());
    auto* print = new QPushButton(QStringLiteral("打印条码"), this);
    print->setObjectName(QStringLiteral("dytm_Button"));
    auto* menu = new QMenu(print);
    connect(menu->addAction(QStringLiteral("打印设置")), &QAction::triggered, this,
            common::Guard([this] { showLabelSettings(); }));
    connect(menu->addAction(QStringLiteral("当前商品")), &QAction::triggered, this,
            common::Guard([this] { printLabels(false); }));
    connect(menu->addAction(QStringLiteral("全部商品")), &QAction::triggered, this,
            common::Guard([this] { printLabels(true); }));
    print->setMenu(menu);
    auto* importButton = new QPushButton(QStringLiteral("导入商品"), this);
    importButton->setObjectName(QStringLiteral("drsp_Button"));
    // A cancelled dialog passes an empty path, which shows the missing-file message and then
    // re-reads the goods.
    connect(importButton, &QPushButton::clicked, this, common::Guard([this] {
                importFile(
                    QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Excel (*.xls *.xlsx)")));
            }));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("按类别过滤："), this));
    bar->addWidget(m_filter);
    bar->addWidget(new QLabel(QStringLiteral("商品编号/助记码："), this));
    bar->addWidget(m_search);
    bar->addWidget(print);
    bar->addWidget(importButton);
    bar->addStretch();

    m_labelPanel = new QFrame(this);
    m_labelPanel->setObjectName(QStringLiteral("dysz_Panel"));
    m_labelPanel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QHBoxLayout(m_labelPanel);
    const QString captions[3] = {QStringLiteral("打印条码"), QStringLiteral("打印名称"), QStringLiteral("打印单价")};
    for (int i = 0; i < 3; ++i) {
        m_labelChecks[i] = new QCheckBox(captions[i], m_labelPanel);
        // Checkbox names are derived from the same keys that store the flags.
        m_labelChecks[i]->setObjectName(QString::fromLatin1(kLabelKeys[i]) + QStringLiteral("_Check"));
        panelLayout->addWidget(m_labelChecks[i]);
    }
    auto* ok = new QPushButton(QStringLiteral("确 定"), m_labelPanel);
    auto* cancel = new QPushButton(QStringLiteral("取 消"), m_labelPanel);
    panelLayout->addWidget(ok);
    panelLayout->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, [this] { acceptLabelSettings(); });
    // Cancel only hides the panel; the flags keep their values, and showLabelSettings resets the
    // boxes from them next time.
    connect(cancel, &QPushButton::clicked, m_labelPanel, &QWidget::hide);
    m_labelPanel->hide();

    m_giftGroup = new QGroupBox(QStringLiteral("兑换商品设置"), this);
    m_giftGroup->setObjectName(QStringLiteral("dhsp_Group"));
    auto* giftLayout = new QVBoxLayout(m_giftGroup);
    giftLayout->addWidget(m_gifts);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_labelPanel);
    layout->addWidget(m_goods, 3);
    layout->addWidget(m_giftGroup, 2);

    connect(m_filter, &QComboBox::activated, this,
            [this](int index) { common::Guarded([this, index] { filterByCategory(index); }); });
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& t) { common::Guarded([this, t] { search(t); }); });
    // The flags are read once at construction, so printing works before the panel is ever opened.
    readLabelSettings();
}

void GoodsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only application-driven shows refresh. Shows sent by the window system, such as restoring
    // the window, do not re-query.
    if (!event->spontaneous()) common::Guarded([this] { refresh(); });
}

void GoodsPage::refresh()
{
    m_goods->refresh();
    m_gifts->refresh();
    common::DataSet types;
    OpenQuery(QStringLiteral("select * from s_goods_type"), types);
    m_filter->clear();
    // This fixed first item sits at index 0, which filterByCategory treats as "all goods".
    m_filter->addItem(QStringLiteral("所有类别"));
    FillCodeNameList(types, m_filter);
    // Runs on every refresh, so a change to parameter 33 takes effect the next time the page is
    // shown.
    applyGiftMode(ParamFlag(33));
}

void GoodsPage::applyGiftMode(bool giftsAreGoods)
{
    m_giftsAreGoods = giftsAreGoods;
    m_giftGroup->setVisible(!giftsAreGoods);
    // The mnemonic and purchase price columns are hidden in both modes. The points column shows
    // only when gifts are goods.
    m_goods->grid()->setFieldHidden(QStringLiteral("zjm"), true);
    m_goods->grid()->setFieldHidden(QStringLiteral("jj"), true);
    m_goods->grid()->setFieldHidden(QStringLiteral("jf"), !giftsAreGoods);
}

void GoodsPage::filterByCategory(int index)
{
    // Index 0 is the "所有类别" item, and -1 means nothing is selected; both list every goods row.
    if (index <= 0) {
        OpenQuery(kAllGoods, m_goods->rows());
        return;
    }
    // For example, an item "01-食品" filters on lbbh '01'.
    const QString code = CodeBeforeDash(m_filter->itemText(index));
    OpenQuery(
        QStringLiteral("select * from v_s_goods where lbbh=") + common::QuoteSql(code) + QStringLiteral(" order by bh"),
        m_goods->rows());
}

void GoodsPage::search(const QString& text)
{
    // The text is wrapped as %text% and quoted, so it matches anywhere in the mnemonic or name;
    // empty text matches every row. The search replaces the rows and ignores the category filter.
    const QString pattern = common::QuoteSql(QLatin1Char('%') + text + QLatin1Char('%'));
    OpenQuery(QStringLiteral("select * from v_s_goods where (zjm like ") + pattern + QStringLiteral(") or (mch like ") +
                  pattern + QStringLiteral(") order by bh"),
              m_goods->rows());
}

void GoodsPage::readLabelSettings()
{
    auto settings = common::OpenSettingsKey(QString::fromLatin1(common::kKeyVmSoftTm));
    for (int i = 0; i < 3; ++i) {
        // A missing key reads as false, so a fresh install prints no fields until the panel is
        // confirmed.
        m_labelFlags[i] = settings->value(QString::fromLatin1(kLabelKeys[i]), false).toBool();
        m_labelChecks[i]->setChecked(m_labelFlags[i]);
    }
}

void GoodsPage::showLabelSettings()
{
    for (int i = 0; i < 3; ++i) m_labelChecks[i]->setChecked(m_labelFlags[i]);
    m_labelPanel->show();
}

void GoodsPage::acceptLabelSettings()
{
    m_labelPanel->hide();
    auto settings = common::OpenSettingsKey(QString::fromLatin1(common::kKeyVmSoftTm));
    for (int i = 0; i < 3; ++i) {
        m_labelFlags[i] = m_labelChecks[i]->isChecked();
        // The memory copy and the stored setting are updated together, so the next print and the
        // next start agree.
        settings->setValue(QString::fromLatin1(kLabelKeys[i]), m_labelFlags[i]);
    }
}

void GoodsPage::printLabels(bool all)
{
    common::DataSet goods;
    // "All" prints every goods row with a self-made barcode (tmflag=1). "Current" first checks the
    // selected row and explains why a row without the flag is refused.
    if (all) {
        OpenQuery(QStringLiteral("select * from s_goods where tmflag=1"), goods);
    } else {
        common::DataSet& rows = m_goods->rows();
        if (rows.recordCount() == 0) return;
        if (rows.value(u"tmflag").toInt() != 1) {
            common::Dialogs::message(QStringLiteral("商品:") + rows.text(u"mch") +
                                     QStringLiteral("不是自编条码不能打印！"));
            return;
        }
        OpenQuery(QStringLiteral("select * from s_goods where tmflag=1 and bh=") + common::QuoteSql(rows.text(u"bh")),
                  goods);
    }
    // Nothing selected or matched means nothing to print, and no message.
    if (goods.recordCount() == 0) return;
    const PrintTable table = PrintTable::fromDataSet(goods);
    // table and key must outlive the call, because call holds raw pointers into them.
    const QByteArray key = window()->windowTitle().toUtf8();
    VmLabelCall call{};
    call.goods = table.table();
    call.settingsKey = key.constData();
    // The flags are passed as 1 or 0 in kLabelKeys order.
    for (int i = 0; i < 3; ++i) call.flags[i] = m_labelFlags[i] ? 1 : 0;
    call.fields[0] = "tm";
    call.fields[1] = "mch";
    call.fields[2] = "dj";
    CallPrintModule(QStringLiteral("printmod_tm"), "Showdyyl_photo", &call, this);
}

void GoodsPage::importFile(const QString& path)
{
    // The result is not used; the goods list is re-read in every case.
    ImportGoodsFile(path);
    // Whatever was written before a failing row stays; show it.
    OpenQuery(kAllGoods, m_goods->rows());
}

QWidget* CreateGoodsPage(QWidget* parent)
{
    return new GoodsPage(parent);
}

}  // namespace client
