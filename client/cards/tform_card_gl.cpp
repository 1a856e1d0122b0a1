/*
 * The card register window. The constructor builds a toolbar, a search row, a grid bound to m_rows
 * and a column of card action buttons; every button is registered by caption in m_buttons, which
 * is how permissions, button() and key handling find it. The first show calls load, which applies
 * permissions, fills the card type list and runs the list. Every list query goes through runList,
 * which pages the result into m_rows and records the statement. Card actions check the current row
 * through current and CardActionRefusal, open a dialog or service window, and then patch the
 * current row or reload the list.
 */
#include "client/cards/tform_card_gl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "client/cards/tform_card_edit.h"
#include "client/cards/tform_card_kl.h"
#include "client/cards/tform_chzh.h"
#include "client/cards/tform_dzqb.h"
#include "client/cards/tform_jjf.h"
#include "client/core/datagrid.h"
#include "client/core/gridlayout.h"
#include "client/core/iccard.h"
#include "client/core/mainmenu.h"
#include "client/core/permissions.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/windowregistry.h"
#include "client/members/memberhelpers.h"
#include "client/packages/packagecard.h"
#include "client/packages/tform_spxs.h"
#include "client/packages/tform_xcsp.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

namespace {

// The title tells the operator that F7 reads an IC card; handleKey maps F7 to readCard.
const QString kTitle = QStringLiteral("会员卡                                      读IC卡请按F7");
// The grid layout is kept under the window's name.
const QString kLayoutKey = QStringLiteral("Form_card_gl");
// The entry looked up among the operator's enabled entries to decide whether the balance column is
// shown.
const QString kBalanceReport = QStringLiteral("会员卡余额表");

// Captions of the toolbar.
const QString kAdd = QStringLiteral("增加");
// These captions are also the keys of m_buttons: button() and handleKey find buttons by them, so
// each caption must stay unique.
const QString kEdit = QStringLiteral("修改");
const QString kRefresh = QStringLiteral("刷新");
const QString kDelete = QStringLiteral("删除");
const QString kExport = QStringLiteral("导出");
const QString kImport = QStringLiteral("导入");
const QString kPrint = QStringLiteral("打印");
const QString kQuery = QStringLiteral("查询");
const QString kSettings = QStringLiteral("设置");
const QString kExit = QStringLiteral("退出");

// Captions of the action buttons.
const QString kRecharge = QStringLiteral("会员卡充值(F2)");
// Action captions double as the text that applyPermissions checks against the permission rows
// through b->text().
const QString kPoints = QStringLiteral("会员卡加分(F5)");
const QString kWallet = QStringLiteral("赠电子钱包(F6)");
const QString kCountPackage = QStringLiteral("购置限次卡(F8)");
const QString kTimePackage = QStringLiteral("购置限时卡(F9)");
const QString kLoss = QStringLiteral("会员卡挂失(F10)");
const QString kCancelLoss = QStringLiteral("会员卡解挂(F11)");
const QString kReissue = QStringLiteral("会员卡补卡");
const QString kStop = QStringLiteral("会员卡停用");
const QString kEnable = QStringLiteral("会员卡启用(/)");
const QString kTransfer = QStringLiteral("会员卡过户(*)");
const QString kPassword = QStringLiteral("修改卡密码(-)");
const QString kType = QStringLiteral("修改卡类型(+)");
const QString kWithdrawal = QStringLiteral("会员卡取现");
const QString kLeaveMenu = QStringLiteral("延时/请假、取消");
const QString kBatchIssue = QStringLiteral("批量发卡");
const QString kCancelCard = QStringLiteral("卡注销");

// One grid column: its caption, the dataset field it shows, and the width passed to addColumn.
struct GridColumn {
    const char* caption;
    const char* field;
    int width;
};
// buildColumns adds these columns in this order.
constexpr GridColumn kColumns[] = {
    {"会员卡号", "bh", 90},    {"会员卡档案号", "xxbh", 90}, {"姓名", "mch", 70},      {"卡类型", "type", 70},
    {"卡余额", "ye", 80},      {"当前积分", "jf", 70},       {"累计积分", "ljjf", 70}, {"电子钱包", "dzye", 70},
    {"有效日期", "endrq", 80}, {"分支机构", "gsbh", 60},     {"卡状态", "state", 60},  {"手机", "sjtel", 90},
    {"介绍人", "jsrmch", 70},  {"备注", "bzh", 120},         {"办卡日期", "RQ", 80},
};

}  // namespace

// m_listSql starts as the same statement reload runs, so listStatement is meaningful even before
// the first load.
TForm_card_gl::TForm_card_gl(QWidget* parent) : QDialog(parent), m_listSql(QString::fromUtf8(kCardListSql))
{
    setObjectName(QStringLiteral("Form_card_gl"));
    setWindowTitle(kTitle);
    resize(1100, 620);

    auto* toolbar = new QHBoxLayout;
    // Each toolbar button is made through addButton, so it lands in m_buttons before it is placed
    // in the row.
    auto tool = [&](const QString& caption, const char* name) {
        QPushButton* b = addButton(caption, name, this);
        toolbar->addWidget(b);
        return b;
    };
    connect(tool(kAdd, "zj_Button"), &QPushButton::clicked, this, common::Guard([this] { addCard(); }));
    connect(tool(kEdit, "xg_Button"), &QPushButton::clicked, this, common::Guard([this] { editCard(); }));
    connect(tool(kRefresh, "sx_Button"), &QPushButton::clicked, this, common::Guard([this] { reload(); }));
    connect(tool(kDelete, "sc_Button"), &QPushButton::clicked, this, common::Guard([this] { deleteCard(); }));
    connect(tool(kExport, "dc_Button"), &QPushButton::clicked, this,
            common::Guard([this] { RunGridExport(this, m_grid, windowTitle()); }));
    connect(tool(kImport, "dr_Button"), &QPushButton::clicked, this, common::Guard([this] {
                // The list is read again only when OpenWindow reports true for the import window.
                if (OpenWindow(QString::fromUtf8(windownames::kCardImport), this)) reload();
            }));
    connect(tool(kPrint, "dy_Button"), &QPushButton::clicked, this,
            common::Guard([this] { RunGridPrint(this, m_grid, windowTitle()); }));
    connect(tool(kQuery, "cx_Button"), &QPushButton::clicked, this,
            common::Guard([this] { OpenWindow(QString::fromUtf8(windownames::kCardQuery), this); }));
    QPushButton* settings = tool(kSettings, "sz_Button");
    settings->setToolTip(QStringLiteral("设置显示字段"));
    // The settings button saves the current column layout under kLayoutKey; applyLayout restores
    // it whenever the rows change.
    connect(settings, &QPushButton::clicked, this, common::Guard([this] { saveLayout(); }));
    connect(tool(kExit, "tc_Button"), &QPushButton::clicked, this, &QDialog::close);
    m_count = new QLabel(QStringLiteral("会员卡数量："), this);
    m_count->setObjectName(QStringLiteral("sl_Label"));
    toolbar->addSpacing(20);
    toolbar->addWidget(m_count);
    toolbar->addStretch();

    // The search panel: the kind of search decides between the text field and a list.
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("请输入内容："), this));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cx_ComboBox"));
    m_kind->addItems({QStringLiteral("按会员卡号"), QStringLiteral("按会员档案号"), QStringLiteral("姓名"),
                      QStringLiteral("卡类型"), QStringLiteral("卡状态")});
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("cx_Edit"));
    // Qt runs the last installed filter first, so this window sees Enter and the command keys
    // before the quote filter does.
    m_search->installEventFilter(common::QuoteRefusal::instance());
    m_search->installEventFilter(this);
    m_typeList = new QComboBox(this);
    m_typeList->setObjectName(QStringLiteral("lx_ComboBox"));
    m_stateList = new QComboBox(this);
    m_stateList->setObjectName(QStringLiteral("zt_ComboBox"));
    m_stateList->addItems(CardStates());
    // With no state preselected, a state search only happens when the user picks one.
    m_stateList->setCurrentIndex(-1);
    searchRow->addWidget(m_kind);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_typeList, 1);
    searchRow->addWidget(m_stateList, 1);
    searchRow->addStretch();
    // Switching the kind only changes which control is visible; nothing is searched until Enter or
    // a list choice.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { showSearchChoice(); });
    // activated fires only on a user choice: picking the same type again searches again, while
    // clearing and refilling the list in load starts no search.
    connect(m_typeList, &QComboBox::activated, this,
            common::Guard([this] { searchBy(CardSearchKind::Type, m_typeList->currentText()); }));
    connect(m_stateList, &QComboBox::activated, this,
            common::Guard([this] { searchBy(CardSearchKind::State, m_stateList->currentText()); }));
    // Sets the visibility for index 0: the text field is shown and both lists are hidden.
    showSearchChoice();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setCountShown(true);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter on the view lets the function keys and Ctrl shortcuts work while the grid has
    // focus.
    m_grid->view()->installEventFilter(this);
    m_grid->setDataSet(&m_rows);
    m_grid->model()->setReadOnly(true);
    buildColumns();
    // A new list or a new order shows the columns as the grid builds them: the saved layout
    // goes over them again.
    connect(&m_rows, &common::DataSet::dataChanged, this, [this] { applyLayout(); });
    // The count follows the list while an editor issues cards into it.
    connect(&m_rows, &common::DataSet::rowInserted, this, [this] { updateCount(); });
    connect(&m_rows, &common::DataSet::totalsChanged, this, [this] { updateCount(); });
    connect(&m_rows, &common::DataSet::rowRemoved, this, [this] { updateCount(); });
    // Activating a row edits it only while Edit is enabled, so permissions also govern this path.
    connect(m_grid, &DataGrid::activated, this, common::Guard([this] {
                if (button(kEdit)->isEnabled()) editCard();
            }));

    // The card actions, in a column beside the grid.
    auto* actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("action_Panel"));
    auto* actionLayout = new QVBoxLayout(actions);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    // Action buttons also go into m_actionButtons, which applyPermissions enables one by one
    // against the permission rows.
    auto action = [&](const QString& caption, const char* name) {
        QPushButton* b = addButton(caption, name, actions);
        actionLayout->addWidget(b);
        m_actionButtons << b;
        return b;
    };
    connect(action(kRecharge, "chzh_Button"), &QPushButton::clicked, this, common::Guard([this] { recharge(); }));
    connect(action(kPoints, "jjf_Button"), &QPushButton::clicked, this, common::Guard([this] { addPoints(); }));
    QPushButton* wallet = action(kWallet, "dzqb_Button");
    m_walletMenu = new QMenu(wallet);
    m_walletSingle = m_walletMenu->addAction(QStringLiteral("单卡赠送"));
    m_walletBatch = m_walletMenu->addAction(QStringLiteral("批量赠送"));
    connect(m_walletBatch, &QAction::triggered, this, [] { SayNotProvided(); });
    connect(m_walletSingle, &QAction::triggered, this, common::Guard([this] { walletGift(); }));
    // The wallet button opens its menu instead of acting on a click; F6 opens the same menu
    // through showMenu.
    wallet->setMenu(m_walletMenu);
    connect(action(kCountPackage, "xcsp_Button"), &QPushButton::clicked, this,
            common::Guard([this] { buyPackage(CardAction::CountPackage); }));
    connect(action(kTimePackage, "spxs_Button"), &QPushButton::clicked, this,
            common::Guard([this] { buyPackage(CardAction::TimePackage); }));
    connect(action(kLoss, "gs_Button"), &QPushButton::clicked, this,
            common::Guard([this] { openService(windownames::kCardLoss, CardAction::LossReport); }));
    connect(action(kCancelLoss, "jg_Button"), &QPushButton::clicked, this,
            common::Guard([this] { openService(windownames::kCardCancelLoss, CardAction::CancelLoss); }));
    connect(action(kReissue, "bk_Button"), &QPushButton::clicked, this,
            common::Guard([this] { openService(windownames::kCardReissue, CardAction::Reissue, true); }));
    connect(action(kStop, "ty_Button"), &QPushButton::clicked, this,
            common::Guard([this] { changeState(CardAction::Stop); }));
    connect(action(kEnable, "qy_Button"), &QPushButton::clicked, this,
            common::Guard([this] { changeState(CardAction::Enable); }));
    connect(action(kTransfer, "gh_Button"), &QPushButton::clicked, this,
            common::Guard([this] { openService(windownames::kCardTransfer, CardAction::Transfer); }));
    connect(action(kPassword, "xgmm_Button"), &QPushButton::clicked, this,
            common::Guard([this] { openService(windownames::kCardPassword, std::nullopt); }));
    connect(action(kType, "xglx_Button"), &QPushButton::clicked, this, common::Guard([this] { changeType(); }));
    connect(action(kWithdrawal, "qx_Button"), &QPushButton::clicked, this, common::Guard([this] {
                // Withdrawal opens only for the administrator, whatever the button's enabled
                // state.
                if (Sysinfo().isAdmin()) openService(windownames::kCardWithdrawal, std::nullopt);
            }));
    QPushButton* leave = action(kLeaveMenu, "ysqj_Button");
    m_leaveMenu = new QMenu(leave);
    m_leave = m_leaveMenu->addAction(QStringLiteral("延时/请假"));
    m_cancelLeave = m_leaveMenu->addAction(QStringLiteral("取消请假"));
    connect(m_leave, &QAction::triggered, this,
            common::Guard([this] { openService(windownames::kCardLeave, CardAction::Leave); }));
    connect(m_cancelLeave, &QAction::triggered, this, common::Guard([this] { cancelLeave(); }));
    // Leave is offered to a card not on leave, its cancellation to a card on leave.
    connect(m_leaveMenu, &QMenu::aboutToShow, this, [this] {
        QString number;
        bool onLeave = false;
        const bool any = current(&number, nullptr, &onLeave);
        m_leave->setEnabled(any && !onLeave);
        m_cancelLeave->setEnabled(any && onLeave);
    });
    leave->setMenu(m_leaveMenu);
    connect(action(kBatchIssue, "plfk_Button"), &QPushButton::clicked, this,
            common::Guard([this] { openService(windownames::kCardBatchIssue, std::nullopt, true); }));
    connect(action(kCancelCard, "zx_Button"), &QPushButton::clicked, this,
            common::Guard([this] { changeState(CardAction::Cancel); }));
    actionLayout->addStretch();

    auto* body = new QHBoxLayout;
    body->addWidget(m_grid, 1);
    body->addWidget(actions);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addLayout(searchRow);
    layout->addLayout(body, 1);
}

TForm_card_gl::~TForm_card_gl() = default;

QPushButton* TForm_card_gl::addButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Neither default nor focusable, so Enter stays with the search field and focus stays where
    // the event filter sees keys.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    // Keyed by caption; a second button with the same caption would replace the first in the hash.
    m_buttons.insert(caption, b);
    return b;
}

void TForm_card_gl::buildColumns()
{
    for (const GridColumn& c : kColumns)
        m_grid->addColumn(QString::fromUtf8(c.caption), QString::fromLatin1(c.field), c.width);
}

void TForm_card_gl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_loaded makes load run only on the first show; later shows keep the list as it is.
    if (!m_loaded) common::Guarded([this] { load(); });
}

void TForm_card_gl::load()
{
    // Set before the queries run, so a load that fails is not tried again on a later show.
    m_loaded = true;
    applyPermissions();
    common::DataSet types;
    OpenQuery(QStringLiteral("select mch  from s_card_type"), types);
    m_typeList->clear();
    for (int r = 0; r < types.recordCount(); ++r) m_typeList->addItem(types.text(r, 0).trimmed());
    // No type is preselected, so a type search starts only from the user's pick.
    m_typeList->setCurrentIndex(-1);
    reload();
}

void TForm_card_gl::applyPermissions()
{
    // The administrator keeps every button enabled and sees the balance.
    if (Sysinfo().isAdmin()) return;
    const QStringList rows = ReadPermissionRows(Sysinfo().czy);
    for (QPushButton* b : m_actionButtons) b->setEnabled(RegisterActionAllowed(b->text(), rows));
    const QList<QPair<QString, RegisterCommand>> commands{{kAdd, RegisterCommand::Add},
                                                          {kEdit, RegisterCommand::Edit},
                                                          {kDelete, RegisterCommand::Delete},
                                                          {kExport, RegisterCommand::Export},
                                                          {kImport, RegisterCommand::Import}};
    // Each of these toolbar commands is enabled according to its RegisterCommand in the permission
    // rows.
    for (const auto& [caption, command] : commands) button(caption)->setEnabled(RegisterCommandAllowed(command, rows));
    // Points and cash withdrawal are the administrator's: for anyone else they would do nothing,
    // so they are not offered.
    button(kPoints)->setEnabled(false);
    button(kWithdrawal)->setEnabled(false);
    // The balance is shown to those who may see the balance report.
    m_balanceHidden = !EnabledEntries(false, rows).contains(kBalanceReport);
    m_grid->setFieldHidden(QStringLiteral("ye"), m_balanceHidden);
}

void TForm_card_gl::applyLayout()
{
    // Whatever the saved layout holds, the balance column is hidden again after it while
    // m_balanceHidden is set.
    LoadGridLayout(kLayoutKey, m_grid->view());
    if (!m_balanceHidden) return;
    // fieldIndex gives -1 when the list has no "ye" column; otherwise the field index is used as
    // the header section.
    const int ye = m_rows.fieldIndex(u"ye");
    if (ye >= 0) m_grid->view()->horizontalHeader()->hideSection(ye);
}

void TForm_card_gl::saveLayout()
{
    SaveGridLayout(kLayoutKey, m_grid->view());
}

void TForm_card_gl::runList(const QString& sql)
{
    common::PageOptions paging;
    // The grid's sum fields go to the paged query, which provides the totals that countText reads.
    paging.sumFields = m_grid->sumFields();
    OpenPagedQuery(sql, m_rows, paging);
    // The statement is recorded only after the query has returned, so listStatement names the list
    // now shown.
    m_listSql = sql;
    updateCount();
}

void TForm_card_gl::reload()
{
    runList(QString::fromUtf8(kCardListSql));
}

void TForm_card_gl::showCondition(const QString& condition)
{
    common::Guarded([&] { runList(QStringLiteral("select * from V_card_gl ") + condition); });
}

void TForm_card_gl::updateCount()
{
    m_count->setText(countText());
}

QString TForm_card_gl::countText() const
{
    // For example, with totals known and 37 cards the label reads "会员卡数量：37"; while totals are
    // unknown only the caption shows.
    return QStringLiteral("会员卡数量：") + (m_rows.totalsKnown() ? QString::number(m_rows.totalCount()) : QString());
}

void TForm_card_gl::showSearchChoice()
{
    // Indices 0–2 are text searches (card number, archive number, name), 3 is card type and 4 is
    // card state, in the order of addItems.
    const int kind = m_kind->currentIndex();
    m_search->setVisible(kind < 3);
    m_typeList->setVisible(kind == 3);
    m_stateList->setVisible(kind == 4);
}

void TForm_card_gl::search()
{
    const int kind = m_kind->currentIndex();
    // Type and state searches come from their lists' activated signals, not from Enter.
    if (kind > 2) return;
    const QString text = m_search->text().trimmed();
    // Text with a single quote is refused before any statement is built.
    if (text.contains(QLatin1Char('\''))) common::AbandonWith(QString::fromUtf8(common::kQuoteRefusedText));
    // Combo indices 0–2 are cast straight to CardSearchKind, so the enum order and the item order
    // must agree.
    searchBy(static_cast<CardSearchKind>(kind), text);
}

void TForm_card_gl::searchBy(CardSearchKind kind, const QString& text)
{
    runList(CardSearchStatement(kind, text));
}

bool TForm_card_gl::current(QString* number, QString* state, bool* onLeave) const
{
    // With no current row the out parameters are left untouched; number must not be null.
    if (m_rows.recNo() == 0) return false;
    *number = m_rows.text(u"bh").trimmed();
    if (state) *state = m_rows.text(u"state").trimmed();
    // A qjflag of 1 marks a card on leave.
    if (onLeave) *onLeave = m_rows.value(u"qjflag").toInt() == 1;
    return true;
}

void TForm_card_gl::refuseUnless(CardAction action)
{
    QString number, state;
    bool onLeave = false;
    // An empty list abandons without a message.
    if (!current(&number, &state, &onLeave)) common::Abandon();
    if (const auto refusal = CardActionRefusal(action, state, onLeave)) common::AbandonWith(*refusal);
}

// Mode 1 adds, 2 edits and 5 changes the type. The editor gets m_rows to work on, and the count is
// updated once it closes.
void TForm_card_gl::runEditor(int mode)
{
    TForm_card_edit editor(mode, &m_rows, this);
    editor.exec();
    updateCount();
}

void TForm_card_gl::addCard()
{
    runEditor(1);
}

void TForm_card_gl::editCard()
{
    if (m_rows.recNo() == 0) return;
    runEditor(2);
}

void TForm_card_gl::changeType()
{
    if (m_rows.recNo() == 0) return;
    runEditor(5);
}

void TForm_card_gl::deleteCard()
{
    // This reads the balance of the current row before current() has checked that one exists.
    if (m_rows.money(u"ye") > common::Money(0)) common::AbandonWith(QStringLiteral("卡有余额不能删除!"));
    QString number;
    if (!current(&number)) return;
    const QString key = QStringLiteral("bh=") + common::QuoteSql(number);
    // A card holding wallet money, points, package uses or pending sales stays too; the database
    // refuses its deletion, and the register says why before asking.
    common::DataSet keep;
    OpenQuery(QStringLiteral("select why from v_card_keep where ") + key, keep);
    // A non-empty reason from v_card_keep abandons with that reason before any confirmation.
    if (!keep.isEmpty() && !keep.text(u"why").trimmed().isEmpty()) common::AbandonWith(keep.text(u"why").trimmed());
    // Only a card still without balance goes: one recharged meanwhile at another counter stays.
    if (!DeleteChecked(QStringLiteral("s_card"), key + QStringLiteral(" and ye=0"),
                       QStringLiteral("会员卡号:") + number, QString()))
        return;
    // If the card still exists after DeleteChecked, "ye=0" no longer held, so it is reported as
    // having a balance.
    if (CountWhere(QStringLiteral("s_card"), key) > 0) common::AbandonWith(QStringLiteral("卡有余额不能删除!"));
    // Only the grid row is removed here; the database row has already gone.
    m_rows.deleteCurrent();
    updateCount();
}

void TForm_card_gl::readCard()
{
    if (!IcCardManagementOn()) return;
    const QString number = ReadIcCardNumber();
    // locate searches only the loaded rows, so a card outside the current condition gets this
    // message.
    if (!m_rows.locate(QStringLiteral("bh"), number))
        common::AbandonWith(QStringLiteral("所限数据没有会员卡号为：") + number + QStringLiteral("请刷新数据后再读卡"));
}

void TForm_card_gl::recharge()
{
    refuseUnless(CardAction::Recharge);
    // refuseUnless has already made sure there is a current row to read.
    const QString number = m_rows.text(u"bh").trimmed();
    TForm_chzh dialog(RechargeCard{number, m_rows.text(u"ye"), m_rows.text(u"xxbh").trimmed(), m_rows.text(u"cardzjm"),
                                   m_rows.text(u"hyzjm")},
                      RechargeMode::Normal, this);
    // The row shows the new balance at the next "刷新".
    dialog.exec();
}

void TForm_card_gl::addPoints()
{
    refuseUnless(CardAction::Points);
    // Checked again here because the F5 key and the button both reach this method.
    if (!Sysinfo().isAdmin()) return;
    const QString number = m_rows.text(u"bh").trimmed();
    TForm_jjf dialog(number, this);
    dialog.exec();
    // The row is found again by number before the points are added to "jf", so only this card's
    // row changes, and only if it is still listed.
    if (dialog.saved() && m_rows.locate(QStringLiteral("bh"), number))
        AddToCardRow(m_rows, QStringLiteral("jf"), dialog.points());
}

void TForm_card_gl::walletGift()
{
    refuseUnless(CardAction::WalletGift);
    const QString number = m_rows.text(u"bh").trimmed();
    TForm_dzqb dialog(number, this);
    dialog.exec();
    if (dialog.saved() && m_rows.locate(QStringLiteral("bh"), number))
        AddToCardRow(m_rows, QStringLiteral("dzye"), dialog.amount());
}

void TForm_card_gl::buyPackage(CardAction action)
{
    refuseUnless(action);
    const QString number = m_rows.text(u"bh").trimmed();
    // Built from the current row before the window runs, since the row can move while it is open.
    const PackageCard card{number, m_rows.text(u"xxbh").trimmed(), m_rows.text(u"cardzjm"), m_rows.text(u"hyzjm"),
                           m_rows.text(u"ye")};
    if (action == CardAction::CountPackage) {
        TForm_xcsp window(card, this);
        window.exec();
    } else {
        TForm_spxs window(card, this);
        window.exec();
    }
    // A purchase paid from the stored value lowers the balance: the row shows the card as it is.
    if (m_rows.locate(QStringLiteral("bh"), number)) RefreshCardRow(m_rows, number, false);
}

void TForm_card_gl::changeState(CardAction action)
{
    QString number, state;
    bool onLeave = false;
    if (!current(&number, &state, &onLeave)) return;
    if (const auto refusal = CardActionRefusal(action, state, onLeave)) common::AbandonWith(*refusal);
    // Cancelling also asks for the card password through TForm_card_kl::Verify; a failed or
    // abandoned check stops here.
    if (action == CardAction::Cancel && !TForm_card_kl::Verify(number, this)) return;
    const QString question = action == CardAction::Stop     ? QStringLiteral("确实要停用卡号：")
                             : action == CardAction::Enable ? QStringLiteral("确实要启用卡号：")
                                                            : QStringLiteral("确实要注销卡号：");
    if (!common::Dialogs::askOkCancel(question + number, QStringLiteral("提示"))) return;
    const QString to = CardStateAfter(action);
    // Changed only while the card is as the list shows it.
    if (ExecSqlCount(CardStateChangeSql(number, state, onLeave, to)) == 0)
        common::AbandonWith(QString::fromUtf8(kCardChangedMeanwhile));
    // Only the grid's state cell is updated, to the state the statement wrote.
    SetCardRowValue(m_rows, QStringLiteral("state"), to);
}

void TForm_card_gl::cancelLeave()
{
    refuseUnless(CardAction::CancelLeave);
    QString number;
    // refuseUnless has already ensured a current row, so the result of current is not checked.
    current(&number);
    if (!common::Dialogs::askOkCancel(QStringLiteral("会员卡【") + number + QStringLiteral("】确实要销假吗？"),
                                      QStringLiteral("提示")))
        return;
    common::DataSet answer;
    OpenQuery(QStringLiteral("exec p_cl_qj ") + common::QuoteSql(number), answer);
    // An empty answer or a result of "0" counts as a failed cancellation.
    if (answer.isEmpty() || answer.text(u"result").trimmed() == QLatin1String("0"))
        common::AbandonWith(QStringLiteral("销假操作失败！"));
    // The card is back in the state it had before the leave.
    RefreshCardRow(m_rows, number, false);
}

void TForm_card_gl::openService(const char* windowName, std::optional<CardAction> checks, bool reloadList)
{
    QString number;
    const bool any = current(&number);
    // With checks given and no current card, refuseUnless abandons before any window opens.
    if (checks) refuseUnless(*checks);
    // Only batch issue works without a current card.
    if (!any && !reloadList) return;
    if (!OpenWindow(QString::fromUtf8(windowName), this)) return;
    if (reloadList) {
        reload();
    } else if (m_rows.locate(QStringLiteral("bh"), number)) {
        RefreshCardRow(m_rows, number, false);
    }
}

bool TForm_card_gl::handleKey(int key, Qt::KeyboardModifiers modifiers, bool inTextField)
{
    auto press = [this](const QString& caption) {
        QPushButton* b = button(caption);
        if (b->isEnabled()) b->click();
        return true;
    };
    // The keypad flag is dropped so keypad keys match the plain cases; the operator keys further
    // down read it from the original modifiers.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_Delete:
                return press(kDelete);
            case Qt::Key_R:
                return press(kImport);
            case Qt::Key_P:
                return press(kPrint);
            case Qt::Key_C:
                // In the search field Ctrl+C copies.
                if (inTextField) return false;
                return press(kExport);
            default:
                return false;
        }
    }
    if (mods == Qt::AltModifier && key == Qt::Key_X) return press(kExit);
    if (mods != Qt::NoModifier) return false;
    switch (key) {
        case Qt::Key_F2:
            return press(kRecharge);
        case Qt::Key_F3:
            return press(kAdd);
        case Qt::Key_F4:
            return press(kEdit);
        case Qt::Key_F5:
            return press(kPoints);
        case Qt::Key_F6:
            // F6 opens the wallet menu like a click on its button, but only while that button is
            // enabled.
            if (button(kWallet)->isEnabled()) button(kWallet)->showMenu();
            return true;
        case Qt::Key_F7:
            common::Guarded([this] { readCard(); });
            return true;
        case Qt::Key_F8:
            return press(kCountPackage);
        case Qt::Key_F9:
            return press(kTimePackage);
        case Qt::Key_F10:
            return press(kLoss);
        case Qt::Key_F11:
            return press(kCancelLoss);
        case Qt::Key_F12:
            return press(kRefresh);
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
    }
    // The numeric pad's operators, except while typing in the search field.
    if (!(modifiers & Qt::KeypadModifier) || inTextField) return false;
    switch (key) {
        case Qt::Key_Slash:
            return press(kEnable);
        case Qt::Key_Asterisk:
            return press(kTransfer);
        case Qt::Key_Minus:
            return press(kPassword);
        case Qt::Key_Plus:
            return press(kType);
        default:
            return false;
    }
}

bool TForm_card_gl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool inSearch = watched == m_search;
        // Enter in the search field runs the search and is consumed, so it never reaches the
        // dialog's default handling.
        if (inSearch && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            common::Guarded([this] { search(); });
            return true;
        }
        // inSearch keeps Ctrl+C and the keypad operators as text input in the search field.
        if (handleKey(key->key(), key->modifiers(), inSearch)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_card_gl::keyPressEvent(QKeyEvent* event)
{
    // Keys that no command takes go on to QDialog.
    if (handleKey(event->key(), event->modifiers())) return;
    QDialog::keyPressEvent(event);
}

}  // namespace client
