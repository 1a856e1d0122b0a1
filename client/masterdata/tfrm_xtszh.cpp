/*
 * Builds the system-parameter dialog as a row of tabs and keeps every editable widget reachable by
 * the object name it is given at construction, so later code finds it with findChild instead of
 * holding pointers. load() hides the tabs the operator may not use, fills the widgets from the
 * s_system_param rows, local settings and the two memo files, then makes the first visible tab
 * current. Catalogue lists and grids are registered with the index of their tab and refreshed
 * whenever that tab becomes current. Each save reads its tab into a page struct, checks it,
 * refuses with a message and focus on the field, or sends the statements built from it. Tab
 * indices are fixed by the order of addTab calls and are repeated in the registrations, in
 * onPageChanged and in pageKey.
 */
#include "client/masterdata/tfrm_xtszh.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/inputhelpers.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/permissions.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/masterdata/cataloguelistpage.h"
#include "client/masterdata/goodspage.h"
#include "client/masterdata/grideditpage.h"
#include "client/masterdata/receiptlayout.h"
#include "client/masterdata/settingsfields.h"
#include "client/masterdata/staffgroup.h"
#include "client/sms/smsnotices.h"
#include "client/sms/smsfiles.h"
#include "client/sms/smsservice.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/gbk.h"
#include "common/quoting.h"
#include "common/scrambler.h"

namespace client {
namespace {

namespace k = localkeys;

// The two memo files are resolved through memoPath, so both live wherever SmsFilePath puts SMS
// files, and both are read and written as GBK.
const QString kBirthMemoFile = QStringLiteral("birth_memo.txt");
const QString kAnniversaryMemoFile = QStringLiteral("jnr_memo.txt");

// Thin wrappers so the Latin-1 key constants from localkeys can be passed straight to the local
// settings store.
QString local(const char* name)
{
    return ReadLocal(QString::fromLatin1(name));
}

void setLocal(const char* name, const QString& value)
{
    WriteLocal(QString::fromLatin1(name), value);
}

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// placed in one expression; every findChild lookup in this dialog depends on these names staying
// unique.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// In a QDialog an auto-default button takes Enter while it has focus; turning that off leaves
// Enter to the handler installed by InstallEnterToNext.
QPushButton* button(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    return b;
}

// Runs the statements one by one in the given order through ExecSql.
void sendAll(const QStringList& statements)
{
    for (const QString& sql : statements) ExecSql(sql);
}

}  // namespace

// The order of the addTab calls below fixes each tab's index: 0 goods, 1 card, 2 users, 3 receipt,
// 4 custom, 5 other, 6 suppliers, 7 SMS, 8 the last caption. Moving a tab means updating the page
// numbers passed to catalogueGroup and gridGroup, the cases in onPageChanged and pageKey, and the
// filters on p.page.
TFrm_xtszh::TFrm_xtszh(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("系统参数设置"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // Every tab is laid out in full, never scrolled out of view: the window is as wide as they need.
    m_pages->tabBar()->setUsesScrollButtons(false);
    m_pages->tabBar()->setElideMode(Qt::ElideNone);
    m_pages->tabBar()->setExpanding(false);
    const QStringList captions = SettingsPageCaptions();
    auto* goods = new QWidget;
    auto* goodsLayout = new QVBoxLayout(goods);
    // The goods-type list gets stretch 0 and the goods page stretch 2, so extra height goes to the
    // goods page.
    goodsLayout->addWidget(catalogueGroup(QStringLiteral("商品类别"), CreateGoodsTypePage(nullptr), 0));
    goodsLayout->addWidget(CreateGoodsPage(goods), 2);  // reloads itself whenever it is shown
    m_pages->addTab(goods, captions.at(0));
    m_pages->addTab(buildCardPage(), captions.at(1));
    auto* users = new QWidget;
    auto* usersLayout = new QVBoxLayout(users);
    usersLayout->addWidget(catalogueGroup(QStringLiteral("分支机构"), CreateBranchPage(nullptr), 2));
    usersLayout->addWidget(catalogueGroup(QStringLiteral("部门"), CreateDepartmentPage(nullptr), 2));
    // The staff group is not refreshed like the catalogues; onPageChanged calls its load() when
    // tab 2 becomes current.
    m_staff = new StaffGroup(users);
    usersLayout->addWidget(m_staff, 2);
    m_pages->addTab(users, captions.at(2));
    m_pages->addTab(buildReceiptPage(), captions.at(3));
    m_pages->addTab(buildCustomPage(), captions.at(4));
    m_pages->addTab(buildOtherPage(), captions.at(5));
    GridEditPage* suppliers = CreateSupplierPage(nullptr);
    // The supplier page is both the widget shown and the grid refreshed on tab 6.
    m_pages->addTab(gridGroup(QStringLiteral("供应商"), suppliers, suppliers, 6), captions.at(6));
    m_pages->addTab(buildSmsPage(), captions.at(7));
    m_pages->addTab(new QWidget, captions.at(8));
    auto* close = button(QStringLiteral("关闭"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // Only line edits that exist now get the quote filter, so this must run after every page is
    // built; a line edit added later in code would go unfiltered.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->installEventFilter(common::QuoteRefusal::instance());
    // Also run after all pages exist.
    InstallEnterToNext(this);
    // Every grid shows several rows; the window is large enough for the fullest page.
    for (QTableView* view : findChildren<QTableView*>())
        view->setMinimumHeight(view->horizontalHeader()->sizeHint().height() + 6 * view->verticalHeader()->defaultSectionSize() + 4);
    // Fixed starting size; the minimum table heights above still apply if the user shrinks the
    // window.
    resize(1040, 720);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The Guarded wrapper runs every refresh triggered by a tab change, so a failure while loading
    // one page does not escape the signal handler.
    connect(m_pages, &QTabWidget::currentChanged, this,
            [this](int index) { common::Guarded([&] { onPageChanged(index); }); });
    // F2 and F3 act on the current page wherever the focus is, grids included.
    for (const int key : {int(Qt::Key_F2), int(Qt::Key_F3)})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this,
                common::Guard([this, key] { pageKey(key); }));
}

// A catalogue list in its group on page `page`; read again whenever that page becomes current.
QWidget* TFrm_xtszh::catalogueGroup(const QString& caption, CatalogueListPage* list, int page)
{
    auto* box = new QGroupBox(caption);
    auto* l = new QVBoxLayout(box);
    // Each list is created without a parent and is owned by its group box from here on.
    list->setParent(box);
    l->addWidget(list);
    // The page index must equal the position of the tab the box ends up on, or the list is
    // refreshed when a different tab is shown.
    m_catalogues.append({page, list});
    return box;
}

// Like catalogueGroup, but the widget shown and the grid refreshed may differ: the custom tab
// shows a composite page and refreshes a grid found inside it, which may be null, and
// onPageChanged checks for that.
QWidget* TFrm_xtszh::gridGroup(const QString& caption, QWidget* holder, GridEditPage* grid, int page)
{
    auto* box = new QGroupBox(caption);
    auto* l = new QVBoxLayout(box);
    holder->setParent(box);
    l->addWidget(holder);
    m_grids.append({page, grid});
    return box;
}

QWidget* TFrm_xtszh::buildCardPage()
{
    auto* page = new QWidget;
    auto* params = new QGroupBox(QStringLiteral("会员卡相关参数设置"), page);
    auto* grid = new QGridLayout(params);
    int row = 0;
    // Each option checkbox sits in column 0 with its value field beside it; row advances only
    // after the last widget of a line.
    grid->addWidget(named(new QCheckBox(QStringLiteral("启用IC卡管理   卡密码："), params), fields::kIcCard), row, 0);
    auto* password = named(new QLineEdit(params), fields::kCardPassword);
    password->setEchoMode(QLineEdit::Password);
    grid->addWidget(password, row++, 1);
    grid->addWidget(named(new QCheckBox(QStringLiteral("会员一次消费"), params), fields::kSingleOn), row, 0);
    grid->addWidget(named(new QLineEdit(params), fields::kSingleAmount), row, 1);
    grid->addWidget(new QLabel(QStringLiteral("介绍人积"), params), row, 2);
    grid->addWidget(named(new QLineEdit(params), fields::kSingleReferrer), row, 3);
    grid->addWidget(new QLabel(QStringLiteral("分"), params), row++, 4);
    grid->addWidget(named(new QCheckBox(QStringLiteral("推荐1名会员,介绍人奖励"), params), fields::kReferOn), row, 0);
    grid->addWidget(named(new QLineEdit(params), fields::kReferPoints), row++, 1);
    grid->addWidget(named(new QCheckBox(QStringLiteral("散客一次消费介绍人奖励"), params), fields::kWalkInOn), row, 0);
    grid->addWidget(named(new QLineEdit(params), fields::kWalkInPoints), row++, 1);
    int col = 0;
    for (const FlagParam& p : FlagParams()) {
        if (p.page != 1) continue;
        // qPrintable yields a pointer into a temporary that lives to the end of this full
        // expression, which covers the setObjectName call inside named.
        grid->addWidget(named(new QCheckBox(p.caption, params), qPrintable(FlagObjectName(p.sn))), row, col);
        // Two flags per row: with col at 1, the next flag wraps to column 0 of the next row.
        if (++col == 2) col = 0, ++row;
    }
    auto* formula = new QGroupBox(QStringLiteral("积分公式"), page);
    auto* fl = new QVBoxLayout(formula);
    fl->addWidget(named(new QRadioButton(QStringLiteral("C=A/B"), formula), fields::kFormulaWhole));
    fl->addWidget(named(new QRadioButton(QStringLiteral("C=A/B的整数部分"), formula), fields::kFormulaInteger));
    fl->addWidget(new QLabel(QStringLiteral("A：消费金额 B：消费积分最低额 C：积分"), formula));
    auto* save = button(QStringLiteral("保存(F2)"), page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(params);
    layout->addWidget(formula);
    layout->addWidget(save, 0, Qt::AlignRight);
    // The card-type list is registered with page 1, so it is read again each time the card tab is
    // shown.
    layout->addWidget(catalogueGroup(QStringLiteral("会员卡类型设置"), CreateCardTypePage(nullptr), 1));

    // The four amount and point fields get the number filter; the card password does not.
    for (QLineEdit* e :
         {page->findChild<QLineEdit*>(fields::kSingleAmount), page->findChild<QLineEdit*>(fields::kSingleReferrer),
          page->findChild<QLineEdit*>(fields::kReferPoints), page->findChild<QLineEdit*>(fields::kWalkInPoints)})
        NumberKeyFilter::install(e, 2);
    // Ties each option checkbox to the fields it governs: the fields start disabled and follow the
    // box's toggled state, including ticks made by loadParams.
    auto enableWith = [page](const char* boxName, std::initializer_list<const char*> fieldNames) {
        auto* b = page->findChild<QCheckBox*>(boxName);
        // The initializer_list's backing array ends with this call, so the names are copied into a
        // QList before the lambda that outlives it captures them.
        const QList<const char*> names(fieldNames);
        auto apply = [page, names](bool on) {
            // Dereferences the lookup without a check, so every name passed in must be a QLineEdit
            // on this page.
            for (const char* f : names) page->findChild<QLineEdit*>(QString::fromLatin1(f))->setEnabled(on);
        };
        QObject::connect(b, &QCheckBox::toggled, page, apply);
        apply(false);
    };
    enableWith(fields::kIcCard, {fields::kCardPassword});
    enableWith(fields::kSingleOn, {fields::kSingleAmount, fields::kSingleReferrer});
    enableWith(fields::kReferOn, {fields::kReferPoints});
    enableWith(fields::kWalkInOn, {fields::kWalkInPoints});
    connect(save, &QPushButton::clicked, this, common::Guard([this] { saveCardPage(); }));
    return page;
}

QWidget* TFrm_xtszh::buildReceiptPage()
{
    auto* page = new QWidget;
    m_receipt = new ReceiptLayout(page);
    // Named like a flag parameter, so flagBox(10) and the FlagParams loop in loadParams reach this
    // box even though it sits on the receipt tab.
    auto* copiesOn = named(new QCheckBox(QStringLiteral("结帐打印小票份数"), page), qPrintable(FlagObjectName(10)));
    auto* copies = named(new QLineEdit(page), fields::kCopies);
    NumberKeyFilter::install(copies, 1);
    copies->setEnabled(false);
    auto* save = button(QStringLiteral("保存(F2)"), page);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(copiesOn);
    bottom->addWidget(new QLabel(QStringLiteral("连续打印份数"), page));
    bottom->addWidget(copies);
    bottom->addStretch();
    bottom->addWidget(save);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_receipt);
    layout->addLayout(bottom);
    // Ticking by hand starts the copies at "1"; loading only enables the field.
    connect(copiesOn, &QCheckBox::clicked, this, [copies](bool on) {
        if (on) copies->setText(QStringLiteral("1"));
    });
    // toggled also fires on setChecked from loadParams, while clicked fires only on a user's
    // click, which is why the "1" default is tied to clicked.
    connect(copiesOn, &QCheckBox::toggled, copies, &QWidget::setEnabled);
    connect(save, &QPushButton::clicked, this, common::Guard([this] { saveReceiptPage(); }));
    return page;
}

QWidget* TFrm_xtszh::buildCustomPage()
{
    auto* page = new QWidget;
    auto* photos = new QGroupBox(QStringLiteral("照片名称"), page);
    auto* pl = new QGridLayout(photos);
    // names and captions are parallel arrays; entry i of each fills row i.
    const char* names[] = {fields::kPhoto1, fields::kPhoto2, fields::kPhoto3};
    const char* captions[] = {"照片一名称：", "照片二名称：", "照片三名称："};
    for (int i = 0; i < 3; ++i) {
        pl->addWidget(new QLabel(QString::fromUtf8(captions[i]), photos), i, 0);
        pl->addWidget(named(new QLineEdit(photos), names[i]), i, 1);
    }
    auto* ok = button(QStringLiteral("确定"), photos);
    pl->addWidget(ok, 3, 1);
    auto* layout = new QVBoxLayout(page);
    QWidget* fields = CreateCustomFieldPage(nullptr);
    // The grid is looked up by the object name the created page gives it; if that name is absent,
    // nullptr is stored and this tab's grid is simply not refreshed.
    layout->addWidget(gridGroup(QStringLiteral("会员档案自定义信息"), fields, fields->findChild<GridEditPage*>(QStringLiteral("s_zdy_xm_Page")), 4));
    QWidget* items = CreateFollowUpItemPage(nullptr);
    layout->addWidget(gridGroup(QStringLiteral("会员跟踪服务项目"), items, items->findChild<GridEditPage*>(QStringLiteral("s_zdy_hy_gzk_Page")), 4));
    layout->addWidget(photos);
    connect(ok, &QPushButton::clicked, this, common::Guard([this] { savePhotoNames(); }));
    return page;
}

QWidget* TFrm_xtszh::buildOtherPage()
{
    auto* page = new QWidget;
    // The grid has no parent widget yet; it is attached to the page through addLayout below.
    auto* grid = new QGridLayout;
    int row = 0, col = 0;
    for (const FlagParam& p : FlagParams()) {
        // Flag 16 is left out of the flag grid because it is placed further down next to its ratio
        // field.
        if (p.page != 5 || p.sn == 16) continue;
        auto* b = named(new QCheckBox(p.caption, page), qPrintable(FlagObjectName(p.sn)));
        if (p.sn == 42) b->hide();  // the wallet checkout switch is kept but not offered
        grid->addWidget(b, row, col);
        // Three flags per row here, against two on the card tab.
        if (++col == 3) col = 0, ++row;
    }
    // Moves past the last flag row; when that row was full, col is already 0 and this leaves one
    // empty row.
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("四舍五入位数"), page), row, 0);
    auto* rounding = named(new QComboBox(page), fields::kRounding);
    rounding->addItems({QStringLiteral("个位"), QStringLiteral("十分位")});
    // Default shown before loading; loadParams replaces it when parameter 36 exists.
    rounding->setCurrentText(QStringLiteral("十分位"));
    grid->addWidget(rounding, row++, 1);
    grid->addWidget(named(new QCheckBox(QStringLiteral("是否使用钱箱"), page), fields::kCashDrawer), row, 0);
    auto* displayOn = named(new QCheckBox(QStringLiteral("是否使用客显"), page), fields::kDisplayOn);
    grid->addWidget(displayOn, row, 1);
    auto* port = named(new QComboBox(page), fields::kDisplayPort);
    // The empty first entry stands for no port.
    port->addItems(
        {QString(), QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    port->setEnabled(false);
    grid->addWidget(port, row++, 2);
    auto* ratioOn = named(new QCheckBox(QStringLiteral("充值折对现金比例"), page), qPrintable(FlagObjectName(16)));
    grid->addWidget(ratioOn, row, 0);
    grid->addWidget(new QLabel(QStringLiteral("折对比例为"), page), row, 1);
    // The ratio starts at "1" and is set back to "1" whenever its checkbox is unticked.
    auto* ratio = named(new QLineEdit(QStringLiteral("1"), page), fields::kRatio);
    ratio->setToolTip(QStringLiteral("如：1.2即100元现金折对120元储值"));
    ratio->setEnabled(false);
    NumberKeyFilter::install(ratio, 2);
    grid->addWidget(ratio, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("单位名称："), page), row, 0);
    grid->addWidget(named(new QLineEdit(page), fields::kOrganisation), row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("本地店名："), page), row, 0);
    grid->addWidget(named(new QComboBox(page), fields::kLocalBranch), row, 1);
    auto* mark = button(QStringLiteral("标识"), page);
    grid->addWidget(mark, row++, 2);
    auto* save = button(QStringLiteral("保存(F2)"), page);
    grid->addWidget(save, row, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addStretch();

    // The two rounding rules exclude each other.
    auto* cut = page->findChild<QCheckBox*>(FlagObjectName(12));
    auto* round = page->findChild<QCheckBox*>(FlagObjectName(13));
    // Ticking one unticks and disables the other; unticking re-enables the other. The nested
    // toggled signal from setChecked(false) only re-enables the box being ticked, so there is no
    // loop.
    connect(cut, &QCheckBox::toggled, round, [round](bool on) {
        if (on) round->setChecked(false);
        round->setEnabled(!on);
    });
    connect(round, &QCheckBox::toggled, cut, [cut](bool on) {
        if (on) cut->setChecked(false);
        cut->setEnabled(!on);
    });
    connect(displayOn, &QCheckBox::toggled, port, &QWidget::setEnabled);
    connect(ratioOn, &QCheckBox::toggled, ratio, [ratio](bool on) {
        ratio->setEnabled(on);
        if (!on) ratio->setText(QStringLiteral("1"));
    });
    connect(mark, &QPushButton::clicked, this, common::Guard([this] { markLocalBranch(); }));
    connect(save, &QPushButton::clicked, this, common::Guard([this] { saveOtherPage(); }));
    return page;
}

QWidget* TFrm_xtszh::buildSmsPage()
{
    auto* page = new QWidget;
    auto* server = new QGroupBox(QStringLiteral("短信服务器"), page);
    auto* sl = new QGridLayout(server);
    const char* names[] = {fields::kSmsServer, fields::kSmsPort, fields::kSmsUser, fields::kSmsPassword};
    const char* captions[] = {"服务器：", "端口：", "用户名：", "密码："};
    // Same parallel-array pattern as the photo names, for the four server settings.
    for (int i = 0; i < 4; ++i) {
        sl->addWidget(new QLabel(QString::fromUtf8(captions[i]), server), i, 0);
        sl->addWidget(named(new QLineEdit(server), names[i]), i, 1);
    }
    server->findChild<QLineEdit*>(fields::kSmsPassword)->setEchoMode(QLineEdit::Password);
    auto* test = button(QStringLiteral("测试"), server);
    auto* ok = button(QStringLiteral("确定"), server);
    auto* offline = button(QStringLiteral("离线"), server);
    sl->addWidget(test, 4, 0);
    sl->addWidget(ok, 4, 1);
    sl->addWidget(offline, 4, 2);

    auto* remind = new QGroupBox(QStringLiteral("生日、纪念日提醒"), page);
    auto* rl = new QHBoxLayout(remind);
    rl->addWidget(new QLabel(QStringLiteral("提前"), remind));
    auto* days = named(new QLineEdit(remind), fields::kSmsDays);
    NumberKeyFilter::install(days, 1);
    rl->addWidget(days);
    rl->addWidget(new QLabel(QStringLiteral("天发送"), remind));
    rl->addWidget(named(new QCheckBox(QStringLiteral("生日"), remind), fields::kSmsBirth));
    rl->addWidget(named(new QCheckBox(QStringLiteral("纪念日"), remind), fields::kSmsAnniversary));
    rl->addWidget(named(new QCheckBox(QStringLiteral("所有分支机构"), remind), fields::kSmsAllBranches));
    auto* remindOk = button(QStringLiteral("确定"), remind);
    rl->addWidget(remindOk);

    auto* memos = new QGridLayout;
    memos->addWidget(new QLabel(QStringLiteral("生日短信"), page), 0, 0);
    memos->addWidget(new QLabel(QStringLiteral("纪念日短信"), page), 0, 1);
    memos->addWidget(named(new QPlainTextEdit(page), fields::kBirthMemo), 1, 0);
    memos->addWidget(named(new QPlainTextEdit(page), fields::kAnniversaryMemo), 1, 1);
    auto* birthOk = button(QStringLiteral("确定"), page);
    auto* jnrOk = button(QStringLiteral("确定"), page);
    memos->addWidget(birthOk, 2, 0);
    memos->addWidget(jnrOk, 2, 1);
    memos->addWidget(new QLabel(QStringLiteral("移动,联通限制70以内，小灵通限制"), page), 3, 0);
    memos->addWidget(new QLabel(QStringLiteral("45以内"), page), 3, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(server);
    layout->addWidget(remind);
    layout->addLayout(memos);
    connect(test, &QPushButton::clicked, this, common::Guard([this] { testSms(); }));
    connect(ok, &QPushButton::clicked, this, common::Guard([this] { saveSmsServer(); }));
    // Unlike the other buttons this handler is not wrapped in Guard.
    connect(offline, &QPushButton::clicked, this, [this] {
        Sms().logout();
        smsLoginState(2, 0, QString());
    });
    connect(remindOk, &QPushButton::clicked, this, common::Guard([this] { saveReminders(); }));
    connect(birthOk, &QPushButton::clicked, this, common::Guard([this] { saveBirthMemo(); }));
    connect(jnrOk, &QPushButton::clicked, this, common::Guard([this] { saveAnniversaryMemo(); }));
    return page;
}

bool TFrm_xtszh::pageShown(int index) const
{
    // Used with the indices above; hidden tabs are those removed by applyPermissions.
    return m_pages->isTabVisible(index);
}

QCheckBox* TFrm_xtszh::flagBox(int sn) const
{
    return findChild<QCheckBox*>(FlagObjectName(sn));
}

QCheckBox* TFrm_xtszh::box(const char* name) const
{
    return findChild<QCheckBox*>(QString::fromLatin1(name));
}

// Looks the name up as a line edit, then a combo box, then a plain-text editor and returns the
// first match; an unknown name yields an empty string rather than a failure.
QString TFrm_xtszh::text(const char* name) const
{
    const QString n = QString::fromLatin1(name);
    if (auto* e = findChild<QLineEdit*>(n)) return e->text();
    if (auto* c = findChild<QComboBox*>(n)) return c->currentText();
    if (auto* m = findChild<QPlainTextEdit*>(n)) return m->toPlainText();
    return {};
}

void TFrm_xtszh::load()
{
    // Permissions first, so the choice of the first tab below sees the final visibility.
    applyPermissions();
    loadParams();
    // Index of the first visible tab, or kNoPermissionPage when the operator may see none.
    const int first = [this] {
        for (int i = 0; i < m_pages->count(); ++i)
            if (m_pages->isTabVisible(i)) return i;
        return kNoPermissionPage;
    }();
    m_pages->setCurrentIndex(first);
    // Called directly because setCurrentIndex emits currentChanged only when the index actually
    // changes; if the first visible tab is already current, nothing would be refreshed.
    onPageChanged(first);
}

void TFrm_xtszh::applyPermissions()
{
    const bool admin = Sysinfo().isAdmin();
    // Administrators pass an empty grant list; VisibleSettingsPages decides from the admin flag
    // and the rows read for the current operator.
    const QStringList granted = admin ? QStringList() : ReadPermissionRows(Sysinfo().czy);
    const QList<int> shown = VisibleSettingsPages(admin, granted);
    // Each tab is set explicitly, so a tab hidden by an earlier load is shown again when now
    // granted.
    for (int i = 0; i < m_pages->count(); ++i) m_pages->setTabVisible(i, shown.contains(i));
}

void TFrm_xtszh::loadParams()
{
    // Cash drawer and customer display come first from local settings; the database values below
    // can only tick them, never untick them.
    box(fields::kCashDrawer)->setChecked(CashDrawerInUse());
    const QString port = CustomerDisplayPort();
    if (!port.isEmpty()) {
        box(fields::kDisplayOn)->setChecked(true);
        findChild<QComboBox*>(QString::fromLatin1(fields::kDisplayPort))->setCurrentText(port);
    }
    common::DataSet rows;
    OpenQuery(QStringLiteral("select * from s_system_param"), rows);
    QMap<int, QString> values;
    for (int r = 0; r < rows.recordCount(); ++r)
        values.insert(rows.value(r, rows.fieldIndex(u"sn")).toInt(), rows.text(r, rows.fieldIndex(u"paramvalue")));
    auto setText = [this](const char* name, const QString& value) {
        if (auto* e = findChild<QLineEdit*>(QString::fromLatin1(name))) e->setText(value);
    };
    // An option counts as on only when its value exists, is not empty and is not "0"; "50" ticks
    // the box and shows 50, while "0" or "" leaves the box and field as they are.
    auto valueOn = [&](int sn) {
        return values.contains(sn) && values.value(sn) != QLatin1String("0") && !values.value(sn).isEmpty();
    };
    if (valueOn(5)) {
        box(fields::kSingleOn)->setChecked(true);
        setText(fields::kSingleAmount, values.value(5));
    }
    if (valueOn(6)) {
        box(fields::kReferOn)->setChecked(true);
        setText(fields::kReferPoints, values.value(6));
    }
    // A missing parameter 22 selects the integer formula; only "1" selects C=A/B.
    findChild<QRadioButton*>(
        QString::fromLatin1(values.value(22) == QLatin1String("1") ? fields::kFormulaWhole : fields::kFormulaInteger))
        ->setChecked(true);
    // Copies are only replaced by a non-empty value, so a blank parameter keeps the field's
    // current text.
    if (!values.value(11).isEmpty()) setText(fields::kCopies, values.value(11));
    // When parameter 15 is "1", the port from parameter 29 overrides the port taken from local
    // settings above.
    if (values.value(15) == QLatin1String("1")) {
        box(fields::kDisplayOn)->setChecked(true);
        findChild<QComboBox*>(QString::fromLatin1(fields::kDisplayPort))->setCurrentText(values.value(29));
    }
    flagBox(16)->setChecked(values.value(16) == QLatin1String("1"));
    setText(fields::kRatio, values.value(17));
    if (valueOn(27)) {
        box(fields::kWalkInOn)->setChecked(true);
        setText(fields::kWalkInPoints, values.value(27));
    }
    setText(fields::kSingleReferrer, values.value(32));

    // The IC card box is ticked whenever parameter 1 exists, whatever its value.
    box(fields::kIcCard)->setChecked(values.contains(1));
    for (const FlagParam& p : FlagParams())
        if (values.contains(p.sn)) flagBox(p.sn)->setChecked(values.value(p.sn) == QLatin1String("1"));
    if (values.value(14) == QLatin1String("1")) box(fields::kCashDrawer)->setChecked(true);
    if (values.contains(36))
        findChild<QComboBox*>(QString::fromLatin1(fields::kRounding))->setCurrentText(values.value(36));
    setText(fields::kOrganisation, values.value(37));
    setText(fields::kPhoto1, values.value(44));
    setText(fields::kPhoto2, values.value(45));
    setText(fields::kPhoto3, values.value(46));
    // The card password is shown only masked; it is kept to compare at saving.
    m_storedCardPassword =
        values.contains(1) ? common::UnscrambleString(values.value(1), common::kCardPasswordKey) : QString();
    setText(fields::kCardPassword, m_storedCardPassword);

    box(fields::kSmsBirth)->setChecked(local(k::kDxbirth) == QLatin1String("1"));
    box(fields::kSmsAnniversary)->setChecked(local(k::kDxjnr) == QLatin1String("1"));
    box(fields::kSmsAllBranches)->setChecked(local(k::kDxfzhjg) == QLatin1String("1"));
    const QString days = local(k::kDxday);
    // A missing day count is shown as "0".
    setText(fields::kSmsDays, days.isEmpty() ? QStringLiteral("0") : days);
    setText(fields::kSmsServer, local(k::kDxfwqmch));
    setText(fields::kSmsPort, local(k::kDxfwqdkh));
    setText(fields::kSmsUser, local(k::kDxfwqyhm));
    // The gateway password is kept scrambled, never in the clear.
    setText(fields::kSmsPassword, common::UnscrambleString(local(k::kDxfwqmm), common::kSmsPasswordKey));
    for (const auto& [file, name] :
         {std::pair{kBirthMemoFile, fields::kBirthMemo}, std::pair{kAnniversaryMemoFile, fields::kAnniversaryMemo}}) {
        // A memo file that cannot be opened leaves its editor unchanged.
        QFile f(memoPath(file));
        if (f.open(QIODevice::ReadOnly))
            findChild<QPlainTextEdit*>(QString::fromLatin1(name))->setPlainText(common::FromGbk(f.readAll()));
    }
}

void TFrm_xtszh::onPageChanged(int index)
{
    // Every catalogue and grid registered with the new index is refreshed on each visit, not only
    // the first.
    for (const auto& [page, list] : m_catalogues)
        if (page == index) list->refresh();
    for (const auto& [page, grid] : m_grids)
        if (page == index && grid) grid->refresh();
    // Tabs 2, 3 and 5 need their own loaders besides the registered lists.
    switch (index) {
        case 2:
            m_staff->load();
            break;
        case 3:
            m_receipt->load();
            break;
        case 5:
            loadLocalBranch();
            break;
        default:
            break;
    }
}

void TFrm_xtszh::loadLocalBranch()
{
    auto* list = findChild<QComboBox*>(QString::fromLatin1(fields::kLocalBranch));
    common::DataSet branches;
    // Branches are read in code order and the list is rebuilt from scratch each time the other tab
    // is shown.
    OpenQuery(QStringLiteral("select * from s_gs order by bh"), branches);
    list->clear();
    FillCodeNameList(branches, list);
    const QString name = local(k::kFdmch);
    // Reselects the stored branch as "code-name"; with no stored name the list is left as
    // FillCodeNameList set it.
    if (!name.isEmpty()) list->setCurrentText(local(k::kFdbh) + QLatin1Char('-') + name);
}

CardPage TFrm_xtszh::cardPage() const
{
    CardPage p;
    p.icOn = box(fields::kIcCard)->isChecked();
    p.password = text(fields::kCardPassword);
    // The stored password goes along so CheckCardPage can compare it with what was typed.
    p.storedPassword = m_storedCardPassword;
    p.singleOn = box(fields::kSingleOn)->isChecked();
    p.singleAmount = text(fields::kSingleAmount);
    p.singleReferrerPoints = text(fields::kSingleReferrer);
    p.referOn = box(fields::kReferOn)->isChecked();
    p.referPoints = text(fields::kReferPoints);
    p.walkInOn = box(fields::kWalkInOn)->isChecked();
    p.walkInPoints = text(fields::kWalkInPoints);
    p.integerFormula = findChild<QRadioButton*>(QString::fromLatin1(fields::kFormulaInteger))->isChecked();
    for (const FlagParam& f : FlagParams())
        if (f.page == 1) p.flags.insert(f.sn, flagBox(f.sn)->isChecked());
    return p;
}

ReceiptPage TFrm_xtszh::receiptPage() const
{
    return {flagBox(10)->isChecked(), text(fields::kCopies)};
}

OtherPage TFrm_xtszh::otherPage() const
{
    OtherPage p;
    for (const FlagParam& f : FlagParams())
        if (f.page == 5) p.flags.insert(f.sn, flagBox(f.sn)->isChecked());
    p.roundingPosition = text(fields::kRounding);
    p.displayOn = box(fields::kDisplayOn)->isChecked();
    p.displayPort = text(fields::kDisplayPort);
    p.ratio = text(fields::kRatio);
    p.organisation = text(fields::kOrganisation);
    return p;
}

// Shows the message, focuses the named field when it exists, then calls common::Abandon.
void TFrm_xtszh::refuse(const Refusal& refusal)
{
    common::Dialogs::message(refusal.message);
    if (auto* w = findChild<QWidget*>(refusal.field)) w->setFocus();
    common::Abandon();
}

void TFrm_xtszh::saveCardPage()
{
    const CardPage page = cardPage();
    // The check runs before any statement is built or sent.
    if (const auto r = CheckCardPage(page)) refuse(*r);
    sendAll(CardPageStatements(page));
    // After a save the stored password follows the trimmed entry, or becomes empty when IC card
    // management is off.
    m_storedCardPassword = page.icOn ? page.password.trimmed() : QString();
    common::Dialogs::message(QStringLiteral("保存成功！"));
}

void TFrm_xtszh::saveReceiptPage()
{
    const ReceiptPage page = receiptPage();
    if (const auto r = CheckReceiptPage(page)) refuse(*r);
    sendAll(ReceiptPageStatements(page));
    common::Dialogs::message(QStringLiteral("数据保存成功"));
}

void TFrm_xtszh::saveOtherPage()
{
    const OtherPage page = otherPage();
    if (const auto r = CheckOtherPage(page)) refuse(*r);
    sendAll(OtherPageStatements(page));
    // The cash drawer and display port are written to local settings, not only through the
    // statements; the port is cleared locally when the display is off.
    SetCashDrawerInUse(box(fields::kCashDrawer)->isChecked());
    SetCustomerDisplayPort(page.displayOn ? page.displayPort.trimmed() : QString());
    common::Dialogs::message(QStringLiteral("提交成功"));
}

void TFrm_xtszh::savePhotoNames()
{
    const QStringList names{text(fields::kPhoto1), text(fields::kPhoto2), text(fields::kPhoto3)};
    if (const auto r = CheckPhotoNames(names)) refuse(*r);
    sendAll(PhotoNameStatements(names));
    common::Dialogs::message(QStringLiteral("保存成功"));
}

void TFrm_xtszh::markLocalBranch()
{
    const QString item = text(fields::kLocalBranch);
    // Splits at the first dash: "01-总店" gives code "01" and name "总店". An item without a dash, as
    // with an empty list, changes nothing.
    const int dash = item.indexOf(QLatin1Char('-'));
    if (dash < 0) return;
    const QString code = item.left(dash);
    setLocal(k::kFdbh, code);
    setLocal(k::kFdmch, item.mid(dash + 1));
    // Only for administrators is the in-memory branch code switched to the marked one.
    if (Sysinfo().isAdmin()) Sysinfo().gsbh = code;
}

void TFrm_xtszh::testSms()
{
    QString reason;
    // Server, port and user are trimmed, but the password is sent exactly as typed.
    const bool ok = Sms().login(text(fields::kSmsServer).trimmed(), text(fields::kSmsPort).trimmed(),
                                text(fields::kSmsUser).trimmed(), text(fields::kSmsPassword), &reason);
    // State 1 with error 0 on success or 1 on failure; SmsLoginStateText turns this into the
    // message shown.
    smsLoginState(1, ok ? 0 : 1, reason);
}

void TFrm_xtszh::smsLoginState(int state, int error, const QString& errorText)
{
    // The logged-in marker is only ever set to "1" here; nothing in this dialog clears it.
    if (SmsLoggedIn(state, error)) setLocal(k::kDxfwqdl, QStringLiteral("1"));
    const QString shown = SmsLoginStateText(state, error, errorText);
    if (!shown.isEmpty()) common::Dialogs::message(shown);
}

void TFrm_xtszh::smsSubmitted(int error, const QString& errorText, qint64 sequence, quint64 messageId)
{
    // Each line built from the submit result is shown as its own message box.
    for (const QString& line : SmsSubmitTexts(error, errorText, sequence, messageId)) common::Dialogs::message(line);
}

void TFrm_xtszh::smsReply(const QString& sender, const QString& text, const QString& extension)
{
    for (const QString& line : SmsReplyTexts(sender, text, extension)) common::Dialogs::message(line);
}

void TFrm_xtszh::saveSmsServer()
{
    setLocal(k::kDxfwqmch, text(fields::kSmsServer).trimmed());
    setLocal(k::kDxfwqdkh, text(fields::kSmsPort).trimmed());
    setLocal(k::kDxfwqyhm, text(fields::kSmsUser).trimmed());
    // Stored scrambled with the SMS key; loadParams unscrambles with the same key.
    setLocal(k::kDxfwqmm, common::ScrambleString(text(fields::kSmsPassword), common::kSmsPasswordKey));
    common::Dialogs::message(QStringLiteral("保存成功"));
}

void TFrm_xtszh::saveReminders()
{
    const QString days = text(fields::kSmsDays).trimmed();
    // An empty day count is refused before any reminder setting is written.
    if (days.isEmpty()) refuse({QStringLiteral("天数不能为空"), QString::fromLatin1(fields::kSmsDays)});
    auto flag = [this](const char* name) { return box(name)->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    setLocal(k::kDxbirth, flag(fields::kSmsBirth));
    setLocal(k::kDxjnr, flag(fields::kSmsAnniversary));
    setLocal(k::kDxday, days);
    setLocal(k::kDxfzhjg, flag(fields::kSmsAllBranches));
    common::Dialogs::message(QStringLiteral("保存成功"));
}

// Called without an object from saveMemo as well as from loadParams.
QString TFrm_xtszh::memoPath(const QString& fileName)
{
    return SmsFilePath(fileName);
}

namespace {

void saveMemo(const QString& fileName, const QString& memo)
{
    // An empty memo writes nothing and shows no message, so the existing file stays as it was.
    if (memo.isEmpty()) return;
    QFile f(TFrm_xtszh::memoPath(fileName));
    // Truncate replaces the whole file; a failed open or a negative write count abandons with a
    // failure message instead of reporting success.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(common::ToGbk(memo)) < 0)
        common::AbandonWith(QStringLiteral("保存失败"));
    common::Dialogs::message(QStringLiteral("保存成功"));
}

}  // namespace

void TFrm_xtszh::saveBirthMemo()
{
    saveMemo(kBirthMemoFile, text(fields::kBirthMemo));
}

void TFrm_xtszh::saveAnniversaryMemo()
{
    saveMemo(kAnniversaryMemoFile, text(fields::kAnniversaryMemo));
}

void TFrm_xtszh::pageKey(int key)
{
    // Clicks the grid's own submit button, found by the table name plus "_submit_Button"; if there
    // is no such button the key does nothing.
    auto submit = [this](const char* table) {
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(table) + QStringLiteral("_submit_Button"))) b->click();
    };
    // The key acts on the current tab index, so these cases must match the tab order set in the
    // constructor.
    const int page = m_pages->currentIndex();
    // F2 saves the card, receipt and other tabs directly and submits the custom-field grid on tab
    // 4; other tabs ignore it.
    if (key == Qt::Key_F2) {
        switch (page) {
            case 1:
                saveCardPage();
                break;
            case 3:
                saveReceiptPage();
                break;
            case 4:
                submit("s_zdy_xm");  // "提交(F2)"
                break;
            case 5:
                saveOtherPage();
                break;
            default:
                break;
        }
    } else if (key == Qt::Key_F3) {
        if (page == 4) submit("s_zdy_hy_gzk");  // "提交(F3)"
        if (page == 5) savePhotoNames();
    }
}

}  // namespace client
