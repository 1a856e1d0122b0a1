/*
 * Builds and runs the wallet-gift dialog for one card, with three tabs: the wallet balance and the
 * amount field, this gift's goods held by a WalletGoodsPage, and a read-only grid of goods from
 * earlier gifts. Data is read once, on first show, by load(). Goods come either from typing in the
 * goods grid or from the lookup window through chooseGoods() and addGoods(). save() posts any
 * pending goods row, checks the amount and that the server holds goods for this card and operator,
 * runs one statement and closes; m_saved stops a second save.
 */
#include "client/cards/tform_dzqb.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/cards/rechargerules.h"
#include "client/cards/walletgoodspage.h"
#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/lookupwindow.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_dzqb::TForm_dzqb(const QString& cardNumber, QWidget* parent)
    : OkCancelDialog(parent), m_card(cardNumber.trimmed())
{
    setObjectName(QStringLiteral("Form_dzqb"));
    setWindowTitle(QStringLiteral("赠电子钱包") + QStringLiteral(" 会员卡号：") + m_card);
    resize(480, 360);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto* walletPage = new QWidget(m_pages);
    auto* fields = new QFormLayout(walletPage);
    m_bh = new QLineEdit(m_card, walletPage);
    m_bh->setObjectName(QStringLiteral("bh_Edit"));
    m_bh->setReadOnly(true);
    m_dzye = new QLineEdit(walletPage);
    m_dzye->setObjectName(QStringLiteral("dzye_Edit"));
    m_dzye->setReadOnly(true);
    m_je = new QLineEdit(walletPage);
    m_je->setObjectName(QStringLiteral("je_Edit"));
    m_je->setMaxLength(9);
    // The amount field accepts only the keys in kUnsignedDecimalKeys, up to the nine characters
    // set just above.
    NumberKeyFilter::install(m_je, kUnsignedDecimalKeys);
    fields->addRow(QStringLiteral("会员卡号："), m_bh);
    fields->addRow(QStringLiteral("余    额："), m_dzye);
    fields->addRow(QStringLiteral("赠送金额："), m_je);
    m_pages->addTab(walletPage, QStringLiteral("电子钱包"));

    auto* goodsTab = new QWidget(m_pages);
    // The goods page is keyed by this card and the session's operator, the same pair save() counts
    // with WalletGoodsWhere.
    m_goodsPage = new WalletGoodsPage(m_card, Sysinfo().gsbh, Sysinfo().czy, goodsTab);
    m_goodsPage->setObjectName(QStringLiteral("sp_Page"));
    m_choose = new QPushButton(QStringLiteral("商品编号..."), goodsTab);
    m_choose->setObjectName(QStringLiteral("spbh_Button"));
    m_choose->setToolTip(QStringLiteral("选择商品"));
    // Not auto-default, so the button does not become the dialog's default button when it has
    // focus.
    m_choose->setAutoDefault(false);
    auto* goodsLayout = new QVBoxLayout(goodsTab);
    goodsLayout->addWidget(m_choose, 0, Qt::AlignLeft);
    goodsLayout->addWidget(m_goodsPage, 1);
    m_pages->addTab(goodsTab, QStringLiteral("本次购买消费商品"));

    m_earlierGrid = new DataGrid(m_pages);
    m_earlierGrid->setObjectName(QStringLiteral("sc_Grid"));
    m_earlierGrid->setDataSet(&m_earlier);
    m_earlierGrid->model()->setReadOnly(true);
    m_earlierGrid->addColumn(QStringLiteral("商品编号"), QStringLiteral("spbh"), 120);
    m_earlierGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 120);
    m_pages->addTab(m_earlierGrid, QStringLiteral("上次购买"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttonRow());

    m_je->installEventFilter(common::QuoteRefusal::instance());
    InstallEnterToNext(walletPage);
    connect(m_choose, &QPushButton::clicked, this, common::Guard([this] { chooseGoods(); }));
}

TForm_dzqb::~TForm_dzqb() = default;

common::DataSet& TForm_dzqb::goods()
{
    // These are the rows the goods page listed from its own query, not a copy.
    return m_goodsPage->rows();
}

void TForm_dzqb::load()
{
    // Set before the queries run, so a load that fails part way is not repeated on the next show.
    m_loaded = true;
    common::DataSet card;
    OpenQuery(QStringLiteral("select dzye from s_card where bh=") + common::QuoteSql(m_card), card);
    m_dzye->setText(card.text(u"dzye"));
    // Reloads this gift's goods already kept on the server for this card and operator.
    m_goodsPage->refresh();
    // Goods bound to this card by earlier gifts, shown in the read-only third tab.
    OpenQuery(
        QStringLiteral("select * from t_dzqb_sp where bh=") + common::QuoteSql(m_card) + QStringLiteral(" order by bh"),
        m_earlier);
}

void TForm_dzqb::addGoods(const QString& code, const QString& name)
{
    m_goodsPage->append(code, name);
}

void TForm_dzqb::chooseGoods()
{
    TForm_help help(this);
    help.setMode(kLookupGoods);
    // Nothing is added when the lookup is cancelled or has no current record (recNo() is 0).
    if (help.exec() != QDialog::Accepted || help.rows().recNo() == 0) return;
    addGoods(help.rows().text(u"bh"), help.rows().text(u"mch"));
}

void TForm_dzqb::save()
{
    // After one successful save, further calls do nothing.
    if (m_saved) return;
    // A goods row still open in the grid must be written first; if it was refused, the goods tab
    // is shown before abandoning.
    if (!m_goodsPage->postPending()) {
        m_pages->setCurrentIndex(1);
        common::Abandon();
    }
    common::Money amount;
    // On a refused amount, the wallet tab is shown before Refuse reports the reason.
    if (const auto refusal = CheckWalletAmount(m_je->text(), &amount)) {
        m_pages->setCurrentIndex(0);
        Refuse(this, *refusal);
    }
    // Counts on the server rather than the grid, so only goods rows that commitRow actually wrote
    // make the gift valid.
    if (CountWhere(QStringLiteral("t_dzqb_sp_tmp"), WalletGoodsWhere({m_card, Sysinfo().czy})) == 0) {
        m_pages->setCurrentIndex(1);
        common::AbandonWith(QStringLiteral("没有添加商品，不能保存"));
    }
    const Tsysinfo& session = Sysinfo();
    // The database raises the wallet and binds this gift's goods in the same statement.
    ExecSql(WalletGiftSql(m_card, amount, session.gsbh, session.czy, RecordTime(QDateTime::currentDateTime())));
    // m_saved and the amount are set only after ExecSql returned.
    m_saved = true;
    m_amount = amount;
    accept();
}

void TForm_dzqb::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // load() runs only on the first show, wrapped in Guarded.
    if (!m_loaded) common::Guarded([this] { load(); });
}

}  // namespace client
