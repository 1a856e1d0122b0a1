/*
 * Runs a frameless dialog for buying packages on one card: the operator picks goods, enters an
 * amount (and a count for count packages), adds rows to an in-memory set, then saves all rows at
 * once. load opens m_rows as an empty set with the target table's columns and fills m_balances for
 * the second tab. addRow checks the form and posts its fields, including hidden branch, operator
 * and card fields, into a new row. save checks the payment and inserts every row in one command.
 * m_setup.countPackage switches the quantity field, the date default and the grid columns between
 * the two package kinds.
 */
#include "client/packages/packagepurchase.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/bindwidgets.h"
#include "client/core/captionbar.h"
#include "client/core/datagrid.h"
#include "client/core/datamodule.h"
#include "client/core/formbinding.h"
#include "client/core/inputhelpers.h"
#include "client/core/lookupwindow.h"
#include "client/core/okcanceldialog.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"

namespace client {
namespace {

// The payment method that save checks against the card's shown balance.
const QString kCardCash = QStringLiteral("卡现金");

// edit() later finds form fields by the object name given here.
QLineEdit* makeEdit(QWidget* form, const QString& name, bool readOnly)
{
    auto* e = new QLineEdit(form);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

}  // namespace

PackagePurchase::PackagePurchase(const PackagePurchaseSetup& setup, const PackageCard& card, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_setup(setup), m_card(card)
{
    setWindowTitle(setup.caption + QStringLiteral(" 会员卡号：") + card.bh);
    // The window has no system frame, so a CaptionBar is placed at the top instead.
    auto* caption = new CaptionBar(this);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("form_Panel"));
    auto* grid = new QGridLayout(m_form);
    auto label = [&](const QString& column, const QString& text, int row, int col) {
        auto* l = new QLabel(text, m_form);
        l->setObjectName(column + QStringLiteral("_Label"));
        grid->addWidget(l, row, col, Qt::AlignRight);
    };

    int row = 0;
    label(QStringLiteral("bh"), QStringLiteral("卡号："), row, 0);
    auto* cardNo = makeEdit(m_form, QStringLiteral("bh_Edit"), true);
    cardNo->setText(card.bh);
    grid->addWidget(cardNo, row, 1);
    label(QStringLiteral("ye"), QStringLiteral("余额："), row, 2);
    auto* balance = makeEdit(m_form, QStringLiteral("ye_Edit_T"), true);
    balance->setText(card.ye);
    // row++ moves on once the fourth column is filled; each grid row holds two label and field
    // pairs.
    grid->addWidget(balance, row++, 3);

    label(QStringLiteral("spbh"), QStringLiteral("项目："), row, 0);
    m_goods = new ButtonEdit(m_form);
    m_goods->setObjectName(QStringLiteral("spbh_edit"));
    // The goods field cannot be typed into; its button opens the goods lookup, which fills code,
    // name and price.
    m_goods->setReadOnly(true);
    grid->addWidget(m_goods, row, 1);
    label(QStringLiteral("mch"), QStringLiteral("名称："), row, 2);
    grid->addWidget(makeEdit(m_form, QStringLiteral("mch_Edit"), true), row++, 3);

    auto* quantity = makeEdit(m_form, QStringLiteral("sl_edit"), false);
    quantity->setMaxLength(9);
    // Quantity accepts digits only, at most nine of them.
    quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), quantity));
    auto* amount = makeEdit(m_form, QStringLiteral("je_edit"), false);
    amount->setMaxLength(9);
    NumberKeyFilter::install(amount, 2);
    if (setup.countPackage) {
        label(QStringLiteral("dj"), QStringLiteral("单价："), row, 0);
        grid->addWidget(makeEdit(m_form, QStringLiteral("dj_Edit"), true), row, 1);
        label(QStringLiteral("sl"), QStringLiteral("数量："), row, 2);
        grid->addWidget(quantity, row++, 3);
    } else {
        // For a period package the quantity field is hidden and fixed at 0.
        quantity->setText(QStringLiteral("0"));
        quantity->hide();
    }
    label(QStringLiteral("je"), QStringLiteral("金额："), row, 0);
    grid->addWidget(amount, row, 1);
    label(QStringLiteral("fkfsh"), QStringLiteral("付款方式："), row, 2);
    m_payment = new QComboBox(m_form);
    m_payment->setObjectName(QStringLiteral("fkfsh_edit"));
    m_payment->addItems({QStringLiteral("现金"), QStringLiteral("银行刷卡"), kCardCash});
    grid->addWidget(m_payment, row++, 3);

    label(QStringLiteral("bzh"), QStringLiteral("备注："), row, 0);
    auto* remark = makeEdit(m_form, QStringLiteral("bzh_edit"), false);
    remark->setMaxLength(100);
    remark->installEventFilter(common::QuoteRefusal::instance());
    grid->addWidget(remark, row, 1);
    label(QStringLiteral("endrq"), QStringLiteral("有效日期："), row, 2);
    m_endDate = new DatePicker(m_form, setup.countPackage);
    m_endDate->setObjectName(QStringLiteral("endrq_edit"));
    grid->addWidget(m_endDate, row++, 3);

    m_add = new QPushButton(QStringLiteral("增加(+)"), m_form);
    m_add->setObjectName(QStringLiteral("add_Button"));
    m_add->setAutoDefault(false);
    grid->addWidget(m_add, row++, 3, Qt::AlignRight);

    // Hidden fields written into every row.
    for (const char* name : {"gsbh_Edit", "czy_Edit", "rq_Edit", "xxbh_Edit", "cardzjm_Edit", "hyzjm_Edit"})
        makeEdit(m_form, QString::fromLatin1(name), false)->hide();
    // Branch and operator come from Sysinfo and the card identifiers from the card handed over;
    // rq_Edit stays empty until the first add sets it.
    edit("gsbh_Edit")->setText(Sysinfo().gsbh);
    edit("czy_Edit")->setText(Sysinfo().czy);
    edit("xxbh_Edit")->setText(card.xxbh);
    edit("cardzjm_Edit")->setText(card.cardzjm);
    edit("hyzjm_Edit")->setText(card.hyzjm);
    m_payment->setCurrentText(QStringLiteral("现金"));
    // The validity date defaults to six months ahead; it is checked for period packages and
    // unchecked for count packages.
    m_endDate->setDate(QDate::currentDate().addMonths(6));
    m_endDate->setChecked(!setup.countPackage);

    m_tabs = new QTabWidget(this);
    m_rowGrid = new DataGrid(m_tabs);
    m_rowGrid->setObjectName(QStringLiteral("DBGrid1"));
    m_rowGrid->setDataSet(&m_rows);
    // Both grids only display; rows change through addRow and the context menu's 删除.
    m_rowGrid->model()->setReadOnly(true);
    m_rowGrid->addColumn(QStringLiteral("项目编号"), QStringLiteral("spbh"), 90);
    m_rowGrid->addColumn(QStringLiteral("项目名称"), QStringLiteral("mch"), 140);
    m_rowGrid->addColumn(QStringLiteral("金额"), QStringLiteral("je"), 80);
    if (setup.countPackage)
        m_rowGrid->addColumn(QStringLiteral("次数"), QStringLiteral("sl"), 60);
    else
        m_rowGrid->addColumn(QStringLiteral("有效日期"), QStringLiteral("endrq"), 90);
    // The footer shows the sum of je over this purchase's rows.
    m_rowGrid->setFooterSum(QStringLiteral("je"));
    m_rowGrid->setFooterVisible(true);
    m_rowGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rowGrid->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        QAction* remove = menu.addAction(QStringLiteral("删除"));
        // The menu runs modally, and deleteRow runs only when 删除 was chosen, not when the menu was
        // dismissed.
        if (menu.exec(m_rowGrid->view()->viewport()->mapToGlobal(pos)) == remove)
            common::Guarded([this] { deleteRow(); });
    });
    m_balanceGrid = new DataGrid(m_tabs);
    m_balanceGrid->setObjectName(QStringLiteral("DBGrid2"));
    m_balanceGrid->setDataSet(&m_balances);
    m_balanceGrid->model()->setReadOnly(true);
    if (setup.countPackage) {
        m_balanceGrid->addColumn(QStringLiteral("项目编号"), QStringLiteral("spbh"), 90);
        m_balanceGrid->addColumn(QStringLiteral("项目名称"), QStringLiteral("mch"), 140);
        m_balanceGrid->addColumn(QStringLiteral("剩余次数"), QStringLiteral("sl"), 70);
        m_balanceGrid->addColumn(QStringLiteral("有效日期"), QStringLiteral("endrq"), 90);
        m_tabs->addTab(m_rowGrid, QStringLiteral("本次添加明细"));
        m_tabs->addTab(m_balanceGrid, QStringLiteral("项目剩余次数"));
    } else {
        m_balanceGrid->addColumn(QStringLiteral("商品编号"), QStringLiteral("spbh"), 90);
        m_balanceGrid->addColumn(QStringLiteral("商品名称"), QStringLiteral("mch"), 140);
        m_balanceGrid->addColumn(QStringLiteral("消费次数"), QStringLiteral("sl"), 70);
        m_balanceGrid->addColumn(QStringLiteral("有效日期"), QStringLiteral("endrq"), 90);
        m_balanceGrid->addColumn(QStringLiteral("剩余天数"), QStringLiteral("ysl"), 70);
        m_tabs->addTab(m_rowGrid, QStringLiteral("购买明细"));
        m_tabs->addTab(m_balanceGrid, QStringLiteral("剩余明细"));
    }
    m_tabs->setCurrentIndex(0);

    const SaveCancelButtons buttons = MakeSaveCancelButtons(this);
    m_save = buttons.save;
    m_cancel = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 8);
    layout->addWidget(caption);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    body->addWidget(m_form);
    body->addWidget(m_tabs, 1);
    body->addLayout(buttons.row);
    layout->addLayout(body, 1);
    resize(560, 460);

    connect(m_goods, &ButtonEdit::buttonClicked, this, common::Guard([this] { chooseGoods(); }));
    connect(m_add, &QPushButton::clicked, this, common::Guard([this] { addRow(); }));
    connect(m_save, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallEnterToNext(this);
    // Every child widget sends its events to eventFilter, so + and F2 work from any field. This is
    // installed after all widgets exist, so widgets made later are not covered.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

QLineEdit* PackagePurchase::edit(const char* name) const
{
    return m_form->findChild<QLineEdit*>(QString::fromLatin1(name));
}

void PackagePurchase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading waits for the first show, and focus returns to the goods field on every show.
    if (!m_loaded) common::Guarded([this] { load(); });
    m_goods->setFocus();
}

void PackagePurchase::load()
{
    m_loaded = true;
    // An empty list with the table's columns receives this purchase's rows.
    OpenQuery(QStringLiteral("select * from %1 where bh='AAAAAAAAA'").arg(m_setup.table), m_rows);
    // The second tab's rows come from balanceSql().
    OpenQuery(balanceSql(), m_balances);
}

void PackagePurchase::chooseGoods()
{
    TForm_help lookup(this);
    lookup.setMode(kLookupGoods);
    // A cancelled lookup, or one with no current row, leaves the form as it was.
    if (lookup.exec() != QDialog::Accepted || lookup.rows().currentRow() < 0) return;
    setGoods(lookup.rows().text(u"bh"), lookup.rows().text(u"mch"), lookup.rows().text(u"dj"));
}

void PackagePurchase::setGoods(const QString& code, const QString& name, const QString& price)
{
    m_goods->setText(code);
    edit("mch_Edit")->setText(name);
    // For a count package the price goes to the read-only unit price and focus moves to quantity.
    // For a period package it prefills the amount, which the operator may still change.
    m_price = price;
    if (m_setup.countPackage) {
        edit("dj_Edit")->setText(price);
        edit("sl_edit")->setFocus();
    } else {
        edit("je_edit")->setText(price);
        edit("je_edit")->setFocus();
    }
}

// The amount of a new row: typed, a number, not negative.
void PackagePurchase::checkAmount()
{
    QLineEdit* amount = edit("je_edit");
    if (amount->text().trimmed().isEmpty()) {
        amount->setFocus();
        common::AbandonWith(QStringLiteral("金额不能为空"));
    }
    const auto value = common::Money::parse(amount->text());
    // No value from Money::parse means the text is not a number.
    if (!value) {
        amount->setFocus();
        common::AbandonWith(QStringLiteral("金额必须是数字！"));
    }
    if (value->isNegative()) {
        amount->setFocus();
        common::AbandonWith(QStringLiteral("金额不能为负数！"));
    }
    // The row keeps exactly the amount paid: whole cents, within the bound of a typed amount.
    if (!value->isWholeCents()) {
        amount->setFocus();
        common::AbandonWith(QStringLiteral("金额最多两位小数"));
    }
    if (*value > common::kMaxTypedAmount) {
        amount->setFocus();
        common::AbandonWith(QStringLiteral("金额不能大于") + common::kMaxTypedAmount.toString(2));
    }
}

void PackagePurchase::addRow()
{
    // Adding before the first show would otherwise find m_rows not yet open.
    if (!m_rows.isOpen()) load();
    QLineEdit* time = edit("rq_Edit");
    // The time is taken at the first add and then kept, so every row of this purchase carries the
    // same minute.
    if (time->text().isEmpty())
        time->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    checkNewRow();
    // A failing amount stops the add through AbandonWith before anything is posted, leaving m_rows
    // unchanged.
    checkAmount();
    PostFormToRow(m_rows, m_form, 1, BindProfile::Nested);
    // The form is cleared and focus returns to goods, ready for the next row.
    clearAfterAdd();
    m_goods->setFocus();
}

void PackagePurchase::deleteRow()
{
    // With no current row nothing happens.
    if (m_rows.currentRow() >= 0) m_rows.deleteCurrent();
}

void PackagePurchase::save()
{
    if (m_rows.isEmpty()) common::AbandonWith(QStringLiteral("没有添加商品，不能保存!"));
    const QString payment = m_payment->currentText().trimmed();
    if (payment.isEmpty()) common::AbandonWith(QStringLiteral("付款方式不能为空！"));
    // Example: card cash with rows of 30.00 and 25.00 against a balance of 50.00 is refused, since
    // 55.00 exceeds 50.00; a balance that does not parse counts as zero.
    if (payment == kCardCash && m_rows.sum(u"je") > common::Money::parseOrZero(edit("ye_Edit_T")->text())) {
        m_payment->setFocus();
        common::AbandonWith(QStringLiteral("卡现金不足！，请选择其他付款方式"));
    }
    // Every row in one command text: the server writes them in one transaction, so a refused
    // row (the database re-checks the card, the amounts and the stored value) leaves nothing.
    QStringList statements;
    for (int i = 0; i < m_rows.recordCount(); ++i) {
        m_rows.moveTo(i);
        // stampRow(i, payment) runs on each row before that row's insert statement is built.
        stampRow(i, payment);
        const auto statement = InsertStatement(m_setup.table, m_rows);
        if (!statement) common::AbandonWith(QStringLiteral("保存数据失败"));
        statements << *statement;
    }
    // The statements are joined with a semicolon and newline and sent as one text.
    if (!TryExecSql(statements.join(QStringLiteral(";\n")))) {
        // The connection's last error is read before the message boxes and is shown as a second
        // message only when not empty.
        const QString reason = SocketCon().lastError();
        common::Dialogs::message(QStringLiteral("保存数据失败"));
        if (!reason.isEmpty()) common::Dialogs::message(reason);
        // Abandon stops here without closing, so the added rows stay in the dialog; accept is
        // reached only after the command succeeded.
        common::Abandon();
    }
    accept();
}

void PackagePurchase::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves without saving, and F2 saves.
    if (event->key() == Qt::Key_Escape) return reject();
    if (event->key() == Qt::Key_F2) return void(common::Guarded([this] { save(); }));
    QDialog::keyPressEvent(event);
}

bool PackagePurchase::eventFilter(QObject* watched, QEvent* event)
{
    // The numeric pad's "+" adds a row wherever the focus is (and never types itself).
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the keypad + is taken, because of KeypadModifier; the + on the main keyboard types
        // normally.
        if (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier)) {
            common::Guarded([this] { addRow(); });
            return true;
        }
        // F2 is caught here as well, so it saves even from a child widget that would otherwise
        // consume the key.
        if (key->key() == Qt::Key_F2) {
            common::Guarded([this] { save(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace client
