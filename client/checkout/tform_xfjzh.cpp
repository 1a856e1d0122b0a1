/*
 * Runs a frameless point-of-sale dialog in which the operator identifies a member card, builds a
 * list of sale lines, enters payments and posts the sale. Side panels handle repricing a line,
 * cancelling the fingerprint check, a signed bill and reprinting a past receipt. Each new line is
 * written to the server before it appears in m_lines, and after each change the totals and the
 * change figure are recomputed from that data set. Slots and keys run inside common::Guard or
 * common::Guarded, so a step that calls Refuse ends only the current action. load() runs once, on
 * the first show, and reads the parameters, devices, staff lists and pending lines that the rest
 * of the window uses.
 */
#include "client/checkout/tform_xfjzh.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/cards/tform_card_kl.h"
#include "client/checkout/holdercheck.h"
#include "client/checkout/settlement.h"
#include "client/core/captionbar.h"
#include "client/core/cashdrawer.h"
#include "client/core/datagrid.h"
#include "client/core/iccard.h"
#include "client/core/inputhelpers.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/lookupwindow.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/members/lunar.h"
#include "client/members/memberwindows.h"
#include "client/packages/tform_spxs_xzh.h"
#include "client/packages/tfrm_xzhskxm.h"
#include "common/datasetmodel.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/packagerules.h"
#include "client/core/passwordcheck.h"
#include "common/quoting.h"

namespace client {

using common::Money;
using common::QuoteSql;

namespace {

// Text that every money field and money label shows when it is cleared. clearCard and resetWindow
// put it back.
const char kZero[] = "0.00";

// Shows the message and then ends the current action through common::Abandon. Because it is
// [[noreturn]], callers write no return after it. Every caller in this file reaches it from a slot
// wrapped in common::Guard or common::Guarded, and those wrappers contain the abandon.
[[noreturn]] void Refuse(const QString& text)
{
    InfoBox(text);
    common::Abandon();
}

// Builds a right-aligned money field that starts at kZero. keys is passed straight to
// NumberKeyFilter and chooses which keys the field accepts. Payment fields pass
// kUnsignedDecimalKeys so they take no minus sign.
QLineEdit* AmountField(const QString& name, QWidget* parent, int keys = 2)
{
    auto* edit = new QLineEdit(QString::fromLatin1(kZero), parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight);
    NumberKeyFilter::install(edit, keys);
    return edit;
}

// Builds a value label for the card bar. The minimum width stops the bar from jumping when a short
// value replaces a long one.
QLabel* Value(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setMinimumWidth(70);
    return label;
}

// Formats a money value with two decimals for display in the fields and labels.
QString Shown(Money value)
{
    return value.toString(2);
}

// Reads a line's flag column and maps 0 to 3 onto LineKind. Any other value, such as -1 or 7, or
// an empty cell that converts to 0, is treated as LineKind::Normal, so an odd row never falls
// outside the enum.
LineKind KindOf(const common::DataSet& lines, int row)
{
    const int flag = int(lines.value(row, lines.fieldIndex(u"flag")).toLongLong());
    return flag >= 0 && flag <= 3 ? LineKind(flag) : LineKind::Normal;
}

// The server's time answered with a query (`dqrq`), or this computer's when it is unreadable.
QDateTime ServerTime(const common::DataSet& rows)
{
    const auto t = common::ParseDateTimeText(rows.text(u"dqrq"));
    return t ? *t : QDateTime::currentDateTime();
}

// Returns the text after the first dash, so "S01-Front" gives "Front" and "A-B-C" gives "B-C".
// Text without a dash gives an empty string, which is what an empty combo item yields.
QString NameAfterDash(const QString& text)
{
    const int dash = text.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : text.mid(dash + 1);
}

}  // namespace

// Delegates to the main constructor with kCheckoutWindow as the window kind. The window kind keys
// the pending lines on the server together with the operator.
TForm_xfjzh::TForm_xfjzh(QWidget* parent) : TForm_xfjzh(kCheckoutWindow, parent) {}

// The window kind is fixed for the window's lifetime. It is passed to every pending-line call and
// stored in each line's bs column.
TForm_xfjzh::TForm_xfjzh(int windowKind, QWidget* parent) : QDialog(parent), m_windowKind(windowKind)
{
    setObjectName(QStringLiteral("TForm_xfjzh"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Default clock and modal runner. setClock and setModalRunner can replace them, and today()
    // and every m_runModal call then follow the replacement.
    m_clock = [] { return QDateTime::currentDateTime(); };
    m_runModal = [](QDialog& dialog) { return dialog.exec(); };
    buildWindow();
    // Filters events for the whole application, so a key pressed in any child widget reaches
    // eventFilter before that widget sees it. eventFilter then keeps only events whose widget
    // belongs to this window.
    qApp->installEventFilter(this);
}

TForm_xfjzh::~TForm_xfjzh()
{
    // Removes the application-wide filter before the members go away, so no later event is routed
    // into a destroyed window.
    qApp->removeEventFilter(this);
    closePhoto();
}

void TForm_xfjzh::setModalRunner(ModalRunner runner)
{
    m_runModal = std::move(runner);
}

void TForm_xfjzh::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

// Date from the injected clock. The birthday check, the daily-limit query and the reprint date all
// use it.
QDate TForm_xfjzh::today() const
{
    return m_clock().date();
}

// --- Building

void TForm_xfjzh::buildWindow()
{
    // Stacks the title bar, the card bar and a body. The body puts the goods and history panel on
    // the left at stretch 2 and, at stretch 3, the lines grid above the hidden side panels and the
    // payment panel.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(4);
    layout->addWidget(buildTitle());
    layout->addWidget(buildCardBar());
    auto* body = new QHBoxLayout;
    body->addWidget(buildLeftPanel(), 2);
    auto* right = new QVBoxLayout;
    right->addWidget(buildLinePanel(), 1);
    right->addWidget(buildRepricePanel());
    right->addWidget(buildFingerprintPanel());
    right->addWidget(buildSignedBillPanel());
    right->addWidget(buildPaymentPanel());
    body->addLayout(right, 3);
    layout->addLayout(body, 1);
    resize(1000, 680);
    // Built last and not added to any layout: the reprint panel positions itself with setGeometry
    // and stays hidden until showReprint.
    buildReprintPanel();
}

QWidget* TForm_xfjzh::buildTitle()
{
    // The caption bar supplies the title label, and load() later copies the window title into it.
    auto* bar = new CaptionBar(this);
    m_title = bar;
    m_titleLabel = bar->titleLabel();
    m_titleLabel->setObjectName(QStringLiteral("Label_title"));
    // static_cast does no check, so this relies on the caption bar's layout being a QHBoxLayout.
    // The two buttons are inserted at positions 1 and 2, just after the bar's first item.
    auto* layout = static_cast<QHBoxLayout*>(bar->layout());
    auto button = [bar](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        return b;
    };
    auto* minimize = button("zxh_Button", QStringLiteral("_"), QStringLiteral("最小化"));
    auto* maximize = button("zdh_Button", QStringLiteral("□"), QStringLiteral("最大化"));
    layout->insertWidget(1, minimize);
    layout->insertWidget(2, maximize);
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    // One button toggles between maximized and normal by reading the current state each time it is
    // clicked.
    connect(maximize, &QToolButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    return bar;
}

QWidget* TForm_xfjzh::buildCardBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("card_Panel"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(new QLabel(QStringLiteral("会员卡号："), bar));
    m_cardEdit = new QLineEdit(bar);
    m_cardEdit->setObjectName(QStringLiteral("cardbh_Edit"));
    // The card number field offers no context menu and accepts no drops. Together with the cut,
    // copy and paste keys swallowed in eventFilter, this limits card numbers to typing, swiping,
    // lookup or an IC card read.
    m_cardEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_cardEdit->setAcceptDrops(false);
    m_cardEdit->setMaxLength(30);
    m_cardEdit->setMinimumWidth(140);
    row->addWidget(m_cardEdit);
    m_cardLookup = new QToolButton(bar);
    m_cardLookup->setObjectName(QStringLiteral("cardbh_Button"));
    m_cardLookup->setText(QStringLiteral("..."));
    m_cardLookup->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_cardLookup);
    // The lookup runs under Guard because identifyRow may Refuse.
    connect(m_cardLookup, &QToolButton::clicked, this, common::Guard([this] { lookupCard(); }));
    // Any change to the field, including the setText in identifyRow, drops the verification.
    // verifyHolder or checkout must then set it again.
    connect(m_cardEdit, &QLineEdit::textChanged, this, [this] { m_verified = false; });
    // textEdited fires only on user edits, so the program's own setText calls do not clear the
    // shown card.
    connect(m_cardEdit, &QLineEdit::textEdited, this, [this] { cardFieldEdited(); });

    // Adds a caption and its value label to the row with a little space in front of them.
    auto pair = [bar, row](const QString& caption, QLabel* value) {
        row->addSpacing(8);
        row->addWidget(new QLabel(caption, bar));
        row->addWidget(value);
    };
    m_mch = Value(QStringLiteral("mch_Label"), QString(), bar);
    m_lx = Value(QStringLiteral("lx_Label"), QString(), bar);
    m_ye = Value(QStringLiteral("ye_Label"), QString::fromLatin1(kZero), bar);
    m_dzye = Value(QStringLiteral("dzye_Label"), QString::fromLatin1(kZero), bar);
    m_jf = Value(QStringLiteral("jf_Label"), QStringLiteral("0"), bar);
    pair(QStringLiteral("会员姓名："), m_mch);
    pair(QStringLiteral("卡类型："), m_lx);
    pair(QStringLiteral("卡余额："), m_ye);
    pair(QStringLiteral("电子钱包："), m_dzye);
    pair(QStringLiteral("积分："), m_jf);
    m_sr = new QLabel(QStringLiteral("生日或纪念日"), bar);
    m_sr->setObjectName(QStringLiteral("sr_Label"));
    row->addSpacing(8);
    row->addWidget(m_sr);
    m_animation = new QLabel(bar);
    m_animation->setObjectName(QStringLiteral("flash_Animation"));
    m_animation->hide();
    // The animation is loaded only when the gif exists next to the executable. Otherwise m_movie
    // stays null, and clearCard and checkReminders test it before use.
    const QString gif = QCoreApplication::applicationDirPath() + QStringLiteral("/img/flash.gif");
    if (QFile::exists(gif)) {
        m_movie = new QMovie(gif, QByteArray(), this);
        m_animation->setMovie(m_movie);
    }
    row->addWidget(m_animation);
    row->addStretch(1);
    auto* file = new QPushButton(QStringLiteral("档案"), bar);
    file->setObjectName(QStringLiteral("jbxx_button"));
    file->setToolTip(QStringLiteral("调档案信息"));
    file->setFocusPolicy(Qt::NoFocus);
    // The member file button is guarded like the other buttons, although showMemberFile does
    // nothing without an identified card.
    connect(file, &QPushButton::clicked, this, common::Guard([this] { showMemberFile(); }));
    row->addWidget(file);
    return bar;
}

QWidget* TForm_xfjzh::buildLeftPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("spxm_Panel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("商品项目"), panel);
    layout->addWidget(caption);
    auto* form = new QGridLayout;
    m_goodsCode = new QLineEdit(panel);
    m_goodsCode->setObjectName(QStringLiteral("spbh_Edit"));
    m_quantity = new QLineEdit(QStringLiteral("1"), panel);
    m_quantity->setObjectName(QStringLiteral("sl_edit"));
    NumberKeyFilter::install(m_quantity, 2);
    m_remark = new QLineEdit(panel);
    m_remark->setObjectName(QStringLiteral("bzh_Edit"));
    m_remark->setMaxLength(50);
    m_seller = new QComboBox(panel);
    m_seller->setObjectName(QStringLiteral("xsy_edit"));
    m_employee = new QComboBox(panel);
    m_employee->setObjectName(QStringLiteral("xsy_edit1"));
    // Caption and widget pairs for the entry form. Each caption is made the buddy of its widget,
    // which hideField relies on to hide both together.
    const QList<QPair<QString, QWidget*>> entries{{QStringLiteral("编号\\简拼："), m_goodsCode},
                                                  {QStringLiteral("数    量："), m_quantity},
                                                  {QStringLiteral("备    注："), m_remark},
                                                  {QStringLiteral("销 售 员："), m_seller},
                                                  {QStringLiteral("员    工："), m_employee}};
    for (int r = 0; r < entries.size(); ++r) {
        auto* caption = new QLabel(entries[r].first, panel);
        caption->setBuddy(entries[r].second);
        form->addWidget(caption, r, 0);
        form->addWidget(entries[r].second, r, 1);
    }
    auto* add = new QPushButton(QStringLiteral("增加(+)"), panel);
    add->setObjectName(QStringLiteral("BitBtn1"));
    // The add button sits on row 5, just below the five form rows 0 to 4.
    form->addWidget(add, 5, 1);
    layout->addLayout(form);
    connect(add, &QPushButton::clicked, this, common::Guard([this] { addLine(); }));
    // Each keystroke in the goods code re-runs the goods query. The signal carries the text, so
    // Guarded is called inside the lambda rather than wrapping it with Guard.
    connect(m_goodsCode, &QLineEdit::textChanged, this,
            [this](const QString& text) { common::Guarded([&] { searchGoods(text); }); });
    // These two fields refuse quote characters through the shared filter.
    for (QWidget* w : {static_cast<QWidget*>(m_goodsCode), static_cast<QWidget*>(m_remark)})
        w->installEventFilter(common::QuoteRefusal::instance());

    m_leftTabs = new QTabWidget(panel);
    m_leftTabs->setObjectName(QStringLiteral("PageControl1"));
    m_goodsGrid = new DataGrid(m_leftTabs);
    m_goodsGrid->setObjectName(QStringLiteral("DBGridEh2"));
    m_goodsGrid->addColumn(QStringLiteral("编号"), QStringLiteral("bh"), 80);
    m_goodsGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 140);
    m_goodsGrid->addColumn(QStringLiteral("单价"), QStringLiteral("dj"), 70);
    m_goodsGrid->setDataSet(&m_goods);
    // The goods view needs this filter so that Enter in it moves to the quantity field and Down
    // from the code field can land in it.
    m_goodsGrid->view()->installEventFilter(this);
    // A double click adds the current goods row as a line, with the quantity as typed.
    connect(m_goodsGrid->view(), &QTableView::doubleClicked, this, common::Guard([this] { goodsChosen(); }));
    // Tab 0 is the goods list and tab 1, added below, is the purchase history. handleKey and
    // loadHistory use these indexes.
    m_leftTabs->addTab(m_goodsGrid, QStringLiteral("商品项目"));

    auto* history = new QWidget(m_leftTabs);
    auto* hl = new QVBoxLayout(history);
    auto* nav = new QHBoxLayout;
    auto* prior = new QPushButton(QStringLiteral("上一单"), history);
    prior->setObjectName(QStringLiteral("prior_button"));
    auto* next = new QPushButton(QStringLiteral("下一单"), history);
    next->setObjectName(QStringLiteral("next_button"));
    // The navigation buttons take no focus, so clicking them does not pull the cursor out of an
    // entry field.
    for (QPushButton* b : {prior, next}) b->setFocusPolicy(Qt::NoFocus);
    m_position = new QLabel(history);
    m_position->setObjectName(QStringLiteral("jl_Label"));
    nav->addWidget(prior);
    nav->addWidget(next);
    nav->addWidget(m_position, 1);
    hl->addLayout(nav);
    m_historyGrid = new DataGrid(history);
    m_historyGrid->setObjectName(QStringLiteral("xfjl_DBGrid"));
    m_historyGrid->addColumn(QStringLiteral("日期"), QStringLiteral("rq"), 90);
    m_historyGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 120);
    m_historyGrid->addColumn(QStringLiteral("折后金额"), QStringLiteral("je"), 70);
    m_historyGrid->addColumn(QStringLiteral("数量"), QStringLiteral("sl"), 50);
    // The history grid shows the lines of one past document at a time, chosen by showDocument.
    m_historyGrid->setDataSet(&m_docLines);
    hl->addWidget(m_historyGrid, 1);
    connect(prior, &QPushButton::clicked, this, common::Guard([this] { priorDocument(); }));
    connect(next, &QPushButton::clicked, this, common::Guard([this] { nextDocument(); }));
    m_leftTabs->addTab(history, QStringLiteral("消费记录"));
    layout->addWidget(m_leftTabs, 1);
    return panel;
}

QWidget* TForm_xfjzh::buildLinePanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("xfqd_Panel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("消费清单"), panel));
    m_linesGrid = new DataGrid(panel);
    m_linesGrid->setObjectName(QStringLiteral("DBGridEh1"));
    m_linesGrid->addColumn(QStringLiteral("编号"), QStringLiteral("bh"), 70);
    m_linesGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 120);
    m_linesGrid->addColumn(QStringLiteral("单位"), QStringLiteral("dw"), 40);
    m_linesGrid->addColumn(QStringLiteral("单价"), QStringLiteral("dj"), 60);
    m_linesGrid->addColumn(QStringLiteral("数量"), QStringLiteral("sl"), 50);
    m_linesGrid->addColumn(QStringLiteral("打折率"), QStringLiteral("zhl"), 55);
    m_linesGrid->addColumn(QStringLiteral("金额"), QStringLiteral("je"), 70);
    m_linesGrid->addColumn(QStringLiteral("销售员"), QStringLiteral("xsymch"), 70);
    m_linesGrid->addColumn(QStringLiteral("备注"), QStringLiteral("bzh"), 120);
    // The footer shows a caption under the code column and sums of the quantity and amount
    // columns.
    m_linesGrid->setFooterText(QStringLiteral("bh"), QStringLiteral("   合计"));
    m_linesGrid->setFooterSum(QStringLiteral("sl"));
    m_linesGrid->setFooterSum(QStringLiteral("je"));
    m_linesGrid->setDataSet(&m_lines);
    // Lines change through their own panels only: a cell never opens an editor over its text.
    m_linesGrid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is read-only as well as the view, so no path through the grid can change a line
    // without the matching server call.
    m_linesGrid->model()->setReadOnly(true);
    // Filtered so that Delete on this view removes the current line.
    m_linesGrid->view()->installEventFilter(this);
    m_lineMenu = new QMenu(m_linesGrid);
    // The price and discount actions only open the reprice panel, which makes no server call, so
    // they are not guarded. Delete goes to the server and is guarded.
    QAction* price = m_priceAction = m_lineMenu->addAction(QStringLiteral("任意单价"));
    QAction* discount = m_discountAction = m_lineMenu->addAction(QStringLiteral("任意打折"));
    QAction* remove = m_lineMenu->addAction(QStringLiteral("删除"));
    connect(price, &QAction::triggered, this, [this] { showRepricePanel(true); });
    connect(discount, &QAction::triggered, this, [this] { showRepricePanel(false); });
    connect(remove, &QAction::triggered, this, common::Guard([this] { deleteLine(); }));
    m_linesGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_linesGrid->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_lineMenu->popup(m_linesGrid->view()->viewport()->mapToGlobal(at)); });
    layout->addWidget(m_linesGrid, 1);
    return panel;
}

QWidget* TForm_xfjzh::buildPaymentPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("fk_Panel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    // The receivable is always computed and never typed.
    m_receivable = AmountField(QStringLiteral("ysje_Edit"), panel);
    m_receivable->setReadOnly(true);
    // Payments are never negative: their fields take no "-".
    m_cash = AmountField(QStringLiteral("xj_Edit"), panel, kUnsignedDecimalKeys);
    m_unionPay = AmountField(QStringLiteral("yinlian_Edit"), panel, kUnsignedDecimalKeys);
    m_stored = AmountField(QStringLiteral("chzh_Edit"), panel, kUnsignedDecimalKeys);
    m_coupon = AmountField(QStringLiteral("yhq_Edit"), panel, kUnsignedDecimalKeys);
    // The count field shows whole quantities, so it starts at "0" rather than kZero.
    m_count = AmountField(QStringLiteral("jck_Edit"), panel);
    m_count->setText(QStringLiteral("0"));
    m_time = AmountField(QStringLiteral("xsk_Edit"), panel);
    m_signed = AmountField(QStringLiteral("qd_Edit"), panel);
    m_wallet = AmountField(QStringLiteral("dzje_Edit"), panel);
    m_change = AmountField(QStringLiteral("zhl_Edit"), panel);
    // Never shown, but postSale still reads it for the ssje argument.
    m_received = AmountField(QStringLiteral("ssje_Edit"), panel);
    m_received->hide();
    // These figures come from the lines or from the signed-bill panel and cannot be typed.
    // readParameters decides separately whether the four payment fields are editable.
    for (QLineEdit* e : {m_count, m_time, m_signed, m_wallet, m_change}) e->setReadOnly(true);
    m_introducer = new QLineEdit(panel);
    m_introducer->setObjectName(QStringLiteral("jsr_ButtonEdit"));
    m_introducer->setReadOnly(true);
    auto* signer = new QToolButton(panel);
    signer->setObjectName(QStringLiteral("qdje_SpeedButton"));
    signer->setToolTip(QStringLiteral("签单人"));
    signer->setText(QStringLiteral("..."));
    signer->setFocusPolicy(Qt::NoFocus);
    // The "..." button beside the signed amount opens the signed-bill panel, the same as F4.
    connect(signer, &QToolButton::clicked, this, common::Guard([this] { openSignedBill(); }));
    auto* introducer = new QToolButton(panel);
    introducer->setObjectName(QStringLiteral("jsr_Button"));
    introducer->setText(QStringLiteral("..."));
    introducer->setFocusPolicy(Qt::NoFocus);
    connect(introducer, &QToolButton::clicked, this, common::Guard([this] { chooseIntroducer(); }));

    // Eleven caption and field pairs laid out two per row. Row is i / 2 and the caption column is
    // (i % 2) * 3, so the signed amount (i = 7) has its caption at row 3, column 3 and its field
    // at column 4, and the introducer (i = 10) sits at row 5, columns 0 and 1.
    const QList<QPair<QString, QWidget*>> fields{
        {QStringLiteral("应收金额："), m_receivable}, {QStringLiteral("现金付款："), m_cash},
        {QStringLiteral("银联刷卡："), m_unionPay},   {QStringLiteral("储 值 卡："), m_stored},
        {QStringLiteral("优 惠 劵："), m_coupon},     {QStringLiteral("计 次 卡："), m_count},
        {QStringLiteral("限 时 卡："), m_time},       {QStringLiteral("签单金额："), m_signed},
        {QStringLiteral("电子钱包："), m_wallet},     {QStringLiteral("找    零："), m_change},
        {QStringLiteral("介 绍 人："), m_introducer}};
    for (int i = 0; i < fields.size(); ++i) {
        const int r = i / 2;
        const int c = (i % 2) * 3;
        auto* caption = new QLabel(fields[i].first, panel);
        caption->setBuddy(fields[i].second);
        grid->addWidget(caption, r, c);
        grid->addWidget(fields[i].second, r, c + 1);
    }
    // Placed just right of the signed field (row 3, column 4) and of the introducer field (row 5,
    // column 1).
    grid->addWidget(signer, 3, 5);
    grid->addWidget(introducer, 5, 2);

    auto* buttons = new QHBoxLayout;
    auto* checkout = new QPushButton(QStringLiteral("结帐(PageDown)"), panel);
    checkout->setObjectName(QStringLiteral("jz_Button"));
    m_checkoutButton = checkout;
    connect(checkout, &QPushButton::clicked, this, common::Guard([this] { this->checkout(); }));
    auto* checkoutMenu = new QMenu(checkout);
    // Reprinting is offered only through the checkout button's context menu.
    connect(checkoutMenu->addAction(QStringLiteral("重打单据")), &QAction::triggered, this,
            common::Guard([this] { showReprint(); }));
    checkout->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(checkout, &QWidget::customContextMenuRequested, this,
            [checkout, checkoutMenu](const QPoint& at) { checkoutMenu->popup(checkout->mapToGlobal(at)); });
    auto* cancel = new QPushButton(QStringLiteral("取消(Esc)"), panel);
    cancel->setObjectName(QStringLiteral("cl_Button"));
    auto* voidButton = new QPushButton(QStringLiteral("作废(End)"), panel);
    voidButton->setObjectName(QStringLiteral("zf_Button"));
    for (QPushButton* b : {checkout, cancel, voidButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        // No button is the dialog's default, so Enter in a field does not trigger checkout or
        // cancel. handleKey moves to the next field instead.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // Cancel only rejects the dialog. Pending lines stay on the server and come back when the
    // window is opened again.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(voidButton, &QPushButton::clicked, this, common::Guard([this] { voidLines(); }));
    m_preview = new QCheckBox(QStringLiteral("打印预览"), panel);
    m_preview->setObjectName(QStringLiteral("dyyl_CheckBox"));
    m_preview->hide();
    m_cancelFingerprint = new QCheckBox(QStringLiteral("取消指纹验证"), panel);
    m_cancelFingerprint->setObjectName(QStringLiteral("zw_CheckBox"));
    m_printBox = new QCheckBox(QStringLiteral("结账打印"), panel);
    m_printBox->setObjectName(QStringLiteral("jzhdy_CheckBox"));
    for (QCheckBox* b : {m_preview, m_cancelFingerprint, m_printBox}) {
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    // The print choice is kept locally as "1" or "2" under a key that differs for the quick
    // channel. load() ticks the box only when it reads "1".
    connect(m_printBox, &QCheckBox::toggled, this,
            [this](bool on) { WriteLocal(printSwitchKey(), on ? QStringLiteral("1") : QStringLiteral("2")); });
    // Ticking the box only shows the fingerprint panel. The check is lifted only when
    // cancelFingerprint succeeds, and that also unticks the box.
    connect(m_cancelFingerprint, &QCheckBox::toggled, this, [this](bool on) {
        m_fingerprintPanel->setVisible(on);
        if (on) m_fingerprintUser->setFocus();
    });
    grid->addLayout(buttons, 6, 0, 1, 6);
    // What the last posting did, until the next sale starts.
    m_lastSale = new QLabel(panel);
    m_lastSale->setObjectName(QStringLiteral("jzjg_Label"));
    m_lastSale->setStyleSheet(QStringLiteral("color: #1d6f1d; font-weight: bold;"));
    grid->addWidget(m_lastSale, 7, 0, 1, 6);

    // Any change in a payment field, typed or set by the program, updates the change figure. The
    // signed and wallet fields are read-only but are set by code.
    for (QLineEdit* e : {m_cash, m_unionPay, m_stored, m_coupon, m_signed, m_wallet})
        connect(e, &QLineEdit::textChanged, this, [this] { recomputeChange(); });
    // Focus entering the receivable field recomputes the totals and sends the amount to the
    // customer display. F6 and repriceLine use this by focusing it briefly.
    m_receivable->installEventFilter(this);
    return panel;
}

QWidget* TForm_xfjzh::buildRepricePanel()
{
    m_repricePanel = new QWidget(this);
    m_repricePanel->setObjectName(QStringLiteral("reny_Panel"));
    auto* row = new QHBoxLayout(m_repricePanel);
    // One panel serves both modes. showRepricePanel sets the caption and m_repricePrice before
    // each use.
    m_repriceCaption = new QLabel(QStringLiteral("任意单价:"), m_repricePanel);
    m_repriceValue = new QLineEdit(m_repricePanel);
    m_repriceValue->setObjectName(QStringLiteral("reny_Edit"));
    NumberKeyFilter::install(m_repriceValue, 2);
    m_repriceUser = new QLineEdit(m_repricePanel);
    m_repriceUser->setObjectName(QStringLiteral("renyyh_Edit"));
    m_repriceUser->installEventFilter(common::QuoteRefusal::instance());
    m_repricePassword = new QLineEdit(m_repricePanel);
    m_repricePassword->setObjectName(QStringLiteral("renykl_Edit"));
    m_repricePassword->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("确定"), m_repricePanel);
    ok->setObjectName(QStringLiteral("reny_Button"));
    ok->setAutoDefault(false);
    auto* close = new QToolButton(m_repricePanel);
    close->setText(QStringLiteral("×"));
    row->addWidget(m_repriceCaption);
    row->addWidget(m_repriceValue);
    row->addWidget(new QLabel(QStringLiteral("用户编号："), m_repricePanel));
    row->addWidget(m_repriceUser);
    row->addWidget(new QLabel(QStringLiteral("用户口令："), m_repricePanel));
    row->addWidget(m_repricePassword);
    row->addWidget(ok);
    row->addWidget(close);
    // The mode is read when the button is pressed, so it is the mode chosen when the panel was
    // last opened.
    connect(ok, &QPushButton::clicked, this, common::Guard([this] {
                repriceLine(m_repricePrice, m_repriceValue->text(), m_repriceUser->text(), m_repricePassword->text());
            }));
    // Closing the panel only hides it. The line keeps its price and rate.
    connect(close, &QToolButton::clicked, m_repricePanel, &QWidget::hide);
    m_repricePanel->hide();
    return m_repricePanel;
}

QWidget* TForm_xfjzh::buildFingerprintPanel()
{
    m_fingerprintPanel = new QWidget(this);
    m_fingerprintPanel->setObjectName(QStringLiteral("zw_Panel"));
    auto* row = new QHBoxLayout(m_fingerprintPanel);
    m_fingerprintUser = new QLineEdit(m_fingerprintPanel);
    m_fingerprintUser->setObjectName(QStringLiteral("zwyh_Edit"));
    m_fingerprintUser->installEventFilter(common::QuoteRefusal::instance());
    m_fingerprintPassword = new QLineEdit(m_fingerprintPanel);
    m_fingerprintPassword->setObjectName(QStringLiteral("zwkl_Edit"));
    m_fingerprintPassword->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(QStringLiteral("确定"), m_fingerprintPanel);
    ok->setObjectName(QStringLiteral("zw_Button"));
    ok->setAutoDefault(false);
    auto* close = new QToolButton(m_fingerprintPanel);
    close->setText(QStringLiteral("×"));
    row->addWidget(new QLabel(QStringLiteral("用户编号："), m_fingerprintPanel));
    row->addWidget(m_fingerprintUser);
    row->addWidget(new QLabel(QStringLiteral("用户口令："), m_fingerprintPanel));
    row->addWidget(m_fingerprintPassword);
    row->addWidget(ok);
    row->addWidget(close);
    // The typed user and password are passed on. cancelFingerprint refuses on a bad pair and keeps
    // the panel open.
    connect(ok, &QPushButton::clicked, this,
            common::Guard([this] { cancelFingerprint(m_fingerprintUser->text(), m_fingerprintPassword->text()); }));
    // The close button hides the panel and leaves the box ticked.
    connect(close, &QToolButton::clicked, m_fingerprintPanel, &QWidget::hide);
    m_fingerprintPanel->hide();
    return m_fingerprintPanel;
}

// Finds a line edit by object name among all descendants. If no child has that name, Qt returns
// null.
QLineEdit* TForm_xfjzh::field(const QString& objectName) const
{
    return findChild<QLineEdit*>(objectName);
}

// Same lookup for labels by object name.
QLabel* TForm_xfjzh::label(const QString& objectName) const
{
    return findChild<QLabel*>(objectName);
}

// Same lookup for check boxes by object name.
QCheckBox* TForm_xfjzh::box(const QString& objectName) const
{
    return findChild<QCheckBox*>(objectName);
}

// --- Opening

void TForm_xfjzh::load()
{
    // Set first, so showEvent never calls load again, even when a step below abandons the rest.
    m_loaded = true;
    m_titleLabel->setText(windowTitle());
    // setChecked emits toggled only when the state changes, which writes the same value back under
    // the same key.
    m_printBox->setChecked(ReadLocal(printSwitchKey()) == QLatin1String("1"));
    // An override, when present, replaces the cash drawer and customer display settings read from
    // this computer.
    m_devices = m_devicesOverride.value_or(Devices{CashDrawerInUse(), CashDrawerDevice(), CustomerDisplayPort()});
    m_display = CustomerDisplay(m_devices.displayPort);
    m_verified = false;
    const QString czy = Sysinfo().czy;
    // Posted lines left under this operator and window kind are deleted before the pending ones
    // are loaded, so only unposted lines reappear in the grid.
    DeletePostedLines(czy, m_windowKind);
    OpenQuery(goodsSql(QString()), m_goods);
    LoadPendingLines(czy, m_windowKind, m_lines);
    m_receipt.load(Sysinfo().gsbh);
    // Must run before resetWindow and before any line is added, because it sets the rounding and
    // the payment fields' editability.
    readParameters();
    resetWindow();
    m_icCards = IcCardManagementOn();
    common::DataSet staff;
    OpenQuery(QStringLiteral("select * from s_czy where flag=0 AND gsbh=") + QuoteSql(Sysinfo().gsbh), staff);
    // Both combos start with an empty item, so no salesperson or employee is chosen until the
    // operator picks one. NameAfterDash then yields an empty name.
    for (QComboBox* combo : {m_seller, m_employee}) {
        combo->clear();
        combo->addItem(QString());
        FillCodeNameList(staff, combo);
    }
    m_leftTabs->setCurrentIndex(0);
    // A display that cannot be opened must not keep the counter from selling.
    m_display.initialise();
    // Lines reloaded from an earlier session get their totals at once. With no lines, resetWindow
    // has already zeroed the fields.
    if (!m_lines.isEmpty()) recomputeTotals();
}

void TForm_xfjzh::readParameters()
{
    common::DataSet params;
    // Parameters are read once, at load, into a table keyed by the number in their sn column. A
    // number that is absent reads as an empty string, so its flag is off.
    OpenQuery(QStringLiteral("select * from s_system_param "), params);
    QHash<int, QString> values;
    for (int r = 0; r < params.recordCount(); ++r)
        values.insert(int(params.value(r, params.fieldIndex(u"sn")).toLongLong()),
                      params.value(r, params.fieldIndex(u"paramvalue")).toString());
    // A flag is on only when its value is exactly "1". Text such as " 1" or "true" counts as off.
    auto flag = [&](int sn) { return values.value(sn) == QLatin1String("1"); };
    m_noManualEntry = flag(3);
    m_printAfter = flag(25);
    m_preview->setVisible(m_printAfter);
    // Copies default to 1. With flag 10 on and value 11 set, "3" gives 3, while "abc" or "0" parse
    // to 0 and qMax keeps 1.
    m_receiptCopies = 1;
    if (flag(10) && !values.value(11).trimmed().isEmpty())
        m_receiptCopies = qMax(1, values.value(11).trimmed().toInt());
    // The rounding settings feed the line, swipe and receivable modes used in addLine, quickSwipe
    // and recomputeTotals.
    m_rounding.truncate = flag(12);
    m_rounding.position = values.value(36).trimmed();
    m_verifyRequired = flag(18);
    m_usageReminder = flag(31);
    // The quick channel has no package or wallet lines.
    m_quickCount = !quickChannel() && flag(34);
    m_quickTime = !quickChannel() && flag(35);
    // Each payment field is editable only when its own flag is on. With all four off, only the
    // read-only figures remain.
    m_cash->setReadOnly(!flag(38));
    m_unionPay->setReadOnly(!flag(39));
    m_stored->setReadOnly(!flag(40));
    m_coupon->setReadOnly(!flag(41));
}

void TForm_xfjzh::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows, such as after a minimize, skip the load and the repositioning.
    if (m_loaded) return;
    // If the load was abandoned, the window stays where it is and the card field is not focused.
    if (!common::Guarded([this] { load(); })) return;
    // Moves the window up 34 pixels but never above the top of the screen.
    move(x(), qMax(0, y() - 34));
    m_cardEdit->setFocus();
}

void TForm_xfjzh::closeEvent(QCloseEvent* event)
{
    // The photo window is a separate window, so it is closed together with this one.
    closePhoto();
    QDialog::closeEvent(event);
}

// --- Keys

bool TForm_xfjzh::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::KeyPress: {
            // The filter sees every event in the application. Only key presses in widgets of this
            // window are handled, so other open windows keep their keys.
            if (!widget || widget->window() != this) break;
            auto* key = static_cast<QKeyEvent*>(event);
            bool handled = false;
            // An abandoned action was the window's key too: it must not reach the parents again.
            const bool done = common::Guarded([&] { handled = handleKey(watched, key->key(), key->modifiers()); });
            // Handled keys and abandoned actions both stop the event here.
            if (handled || !done) return true;
            if (watched == m_cardEdit) {
                // The card field refuses cut, copy and paste even when they come with modifiers
                // that handleKey rejects.
                if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) ||
                    key->matches(QKeySequence::Paste))
                    return true;
                // Printable keys feed the entry timer when manual card entry is barred. The key is
                // still passed on, so the character reaches the field.
                if (!key->text().isEmpty() && key->text().at(0).isPrint()) cardKeyTyped();
            }
            break;
        }
        case QEvent::FocusIn:
            // Guarded because recomputing totals runs queries and a failure must not escape the
            // event handler.
            if (watched == m_receivable) common::Guarded([this] { focusReceivable(); });
            break;
        case QEvent::FocusOut:
            // Leaving a payment or signed field runs paymentFieldLeft. The receivable and other
            // read-only fields are not checked.
            if (watched == m_cash || watched == m_unionPay || watched == m_stored || watched == m_coupon ||
                watched == m_signed)
                common::Guarded([this, watched] { paymentFieldLeft(static_cast<QLineEdit*>(watched)); });
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

bool TForm_xfjzh::handleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers)
{
    // Only plain keys and keypad keys are handled. Ctrl, Shift or Alt with any key returns false
    // and reaches the widget as usual.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const bool keypad = modifiers & Qt::KeypadModifier;
    const bool historyTab = m_leftTabs->currentIndex() == 1;
    switch (key) {
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_PageUp:
            m_linesGrid->view()->setFocus();
            return true;
        case Qt::Key_PageDown:
            checkout();
            return true;
        case Qt::Key_F4:
            openSignedBill();
            return true;
        case Qt::Key_F5:
            chooseIntroducer();
            return true;
        case Qt::Key_End:
            voidLines();
            return true;
        case Qt::Key_Home:
            lookupCard();
            return true;
        case Qt::Key_Insert:
            m_cardEdit->setFocus();
            return true;
        case Qt::Key_F2:
            m_goodsCode->setFocus();
            return true;
        case Qt::Key_F3:
            showMemberFile();
            return true;
        case Qt::Key_F6:
            // Focusing the receivable first fires its FocusIn, which refreshes the totals and the
            // display, and the cursor then ends in the cash field.
            m_receivable->setFocus();
            m_cash->setFocus();
            return true;
        case Qt::Key_F7:
            // F7 is consumed even when IC cards are off, so the key never reaches the focused
            // widget.
            if (m_icCards) readIcCard();
            return true;
        case Qt::Key_F8:
            m_leftTabs->setCurrentIndex(historyTab ? 0 : 1);
            return true;
        case Qt::Key_F9:
            m_cash->setFocus();
            return true;
        case Qt::Key_F10:
            m_unionPay->setFocus();
            return true;
        case Qt::Key_F11:
            m_stored->setFocus();
            return true;
        case Qt::Key_F12:
            m_coupon->setFocus();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Left and Right step through past documents only on the history tab, and never inside
            // a line edit, where they move the cursor.
            if (!historyTab || watched == m_goodsCode || qobject_cast<QLineEdit*>(watched)) return false;
            key == Qt::Key_Left ? priorDocument() : nextDocument();
            return true;
        case Qt::Key_Plus:
            // Only the keypad plus adds a line, so a typed "+" still reaches a text field.
            if (!keypad) return false;
            addLine();
            return true;
        case Qt::Key_Down:
            if (watched != m_goodsCode) return false;
            m_leftTabs->setCurrentIndex(0);
            m_goodsGrid->view()->setFocus();
            return true;
        case Qt::Key_Delete:
            if (watched != m_linesGrid->view()) return false;
            deleteLine();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched == m_cardEdit) {
                cardEntered();
                return true;
            }
            if (watched == m_goodsGrid->view()) {
                m_quantity->setFocus();
                m_quantity->selectAll();
                return true;
            }
            if (watched == m_repriceValue) {
                m_repriceUser->setFocus();
                return true;
            }
            // Enter in any other line edit or combo moves on through EnterToNext. Other widgets
            // keep their own handling.
            if (!qobject_cast<QLineEdit*>(watched) && !qobject_cast<QComboBox*>(watched)) return false;
            return EnterToNext(this, key);
        default:
            return false;
    }
}

// --- Card identification

void TForm_xfjzh::cardKeyTyped()
{
    // Records the keystroke only when manual entry is barred. With manual entry allowed, the timer
    // plays no part.
    if (m_noManualEntry) m_entryTimer.keyTyped();
}

void TForm_xfjzh::cardFieldEdited()
{
    // The identified card stays only while its number stands in the field.
    if (m_card.identified() && m_cardEdit->text().trimmed() != m_card.bh) {
        clearCard(false);
    }
}

void TForm_xfjzh::cardEntered()
{
    const QString number = m_cardEdit->text().trimmed();
    // When manual entry is barred, the entry timer decides whether this Enter counts, and a
    // rejected Enter is ignored. An empty field never identifies anything.
    if (m_noManualEntry && !m_entryTimer.acceptEnter(number.isEmpty())) return;
    if (number.isEmpty()) return;
    identifyNumber(number, true);
}

void TForm_xfjzh::identifyNumber(const QString& number, bool checkExists)
{
    // The existence check on s_card comes first and reports the number without clearing the shown
    // card. The IC card path passes false and skips it.
    if (checkExists && CountWhere(QStringLiteral("s_card"), QStringLiteral("bh=") + QuoteSql(number)) == 0) {
        InfoBox(UnknownCardText(number));
        m_cardEdit->setFocus();
        return;
    }
    closePhoto();
    common::DataSet row;
    OpenQuery(QStringLiteral("select * from V_card_gl where bh=") + QuoteSql(number), row);
    // If the card exists but the view has no row for it, the shown card is cleared before the
    // refusal.
    if (row.isEmpty()) {
        clearCard(true);
        Refuse(UnknownCardText(number));
    }
    identifyRow(row);
}

void TForm_xfjzh::identifyRow(const common::DataSet& row)
{
    // A new card starts a new sale, so the last posting's message is cleared.
    m_lastSale->clear();
    closePhoto();
    const CardContext card = CardContextFromRow(row);
    const CardRefusal refusal = CheckCard(card);
    // A refused card is cleared before anything else is stored, so no later step works on it.
    if (refusal != CardRefusal::None) {
        clearCard(true);
        m_cardEdit->setFocus();
        Refuse(CardRefusalText(refusal));
    }
    m_verified = false;
    // Reserved counts are what the pending lines of the card hold.
    if (!quickChannel()) ReserveCardCounts(card.bh);
    m_card = card;
    // This setText fires textChanged, which clears m_verified again. verifyHolder below sets it
    // afterwards.
    m_cardEdit->setText(card.bh);
    showCard();
    loadHistory();
    checkReminders();
    // May abandon the rest. A cancelled card password resets the window, so quickSwipe, the photo
    // and the focus steps do not run.
    verifyHolder();
    // The quick swipe dialog opens only for a verified card and only when flag 34 set
    // m_quickCount.
    if (m_quickCount && m_verified) quickSwipe();
    // A photo that fails to open must not stop the focus steps that follow.
    common::Guarded([this] { showPhoto(); });
    focusReceivable();
    m_goodsCode->setFocus();
}

void TForm_xfjzh::lookupCard()
{
    if (m_noManualEntry) return;
    m_verified = false;
    // The previous card and payments are cleared before the lookup opens, so cancelling the lookup
    // leaves the window empty.
    resetWindow();
    TForm_help lookup(this);
    lookup.setMode(kLookupCards);
    // A lookup that is cancelled or returns no rows changes nothing more.
    if (lookup.exec() != QDialog::Accepted || lookup.rows().isEmpty()) return;
    identifyRow(lookup.rows());
}

void TForm_xfjzh::readIcCard()
{
    // An empty read leaves the field empty and identifies nothing.
    const QString number = ReadIcCardNumber().trimmed();
    m_cardEdit->setText(number);
    if (!number.isEmpty()) identifyNumber(number, false);
}

void TForm_xfjzh::verifyHolder()
{
    // Without the verification parameter every card counts as verified at once.
    if (!m_verifyRequired) {
        m_verified = true;
        return;
    }
    const HolderCheckResult r = RunHolderCheck(m_card.zwflag, m_card.xxbh, m_card.bh, this, m_runModal);
    // RunHolderCheck decides which check to run from the card's zwflag. cancelFingerprint clears
    // that flag.
    m_verified = r.verified;
    // A cancelled card password: the card is not taken. A failed fingerprint, or a member who
    // cannot be checked yet, leaves the card shown but unverified.
    if (r.verified || r.check != HolderCheck::CardPassword) return;
    resetWindow();
    m_cardEdit->setFocus();
    common::Abandon();
}

// clearField is false when the operator is editing the field, so the text being typed survives.
// Pending lines are left alone.
void TForm_xfjzh::clearCard(bool clearField)
{
    m_card = CardContext{};
    m_verified = false;
    if (clearField) m_cardEdit->clear();
    m_mch->clear();
    m_lx->clear();
    m_ye->setText(QString::fromLatin1(kZero));
    m_dzye->setText(QString::fromLatin1(kZero));
    m_jf->setText(QStringLiteral("0"));
    m_sr->setStyleSheet(QString());
    m_birthday = false;
    m_animation->hide();
    if (m_movie) m_movie->stop();
}

void TForm_xfjzh::showCard()
{
    m_mch->setText(m_card.mch);
    m_lx->setText(m_card.type);
    m_ye->setText(Shown(m_card.ye));
    m_dzye->setText(Shown(m_card.dzye));
    // Points are shown as plain text without forced decimals, while balances go through Shown.
    m_jf->setText(m_card.jf.toPlainString());
}

// Clears the card, signer, introducer and every payment figure, and resets the entry timer. The
// pending lines in m_lines are not touched.
void TForm_xfjzh::resetWindow()
{
    clearCard(true);
    m_signer.clear();
    m_introducer->clear();
    m_introducer->setEnabled(true);
    m_stored->setEnabled(true);
    for (QLineEdit* e : {m_receivable, m_cash, m_unionPay, m_stored, m_coupon, m_time, m_signed, m_wallet, m_change})
        e->setText(QString::fromLatin1(kZero));
    m_count->setText(QStringLiteral("0"));
    // Totals are zeroed here. The next recomputeTotals rebuilds them from the lines still in
    // m_lines.
    m_totals = SaleTotals{};
    m_entryTimer.clear();
}

void TForm_xfjzh::loadHistory()
{
    m_docLines.clear();
    m_position->clear();
    // Documents come oldest first by rq then dh, so the last row is the newest.
    OpenQuery(QStringLiteral("select distinct dh,rq from t_sale_hz where cardbh=") + QuoteSql(m_card.bh) +
                  QStringLiteral(" order by rq,dh"),
              m_docs);
    m_docIndex = -1;
    if (m_docs.isEmpty()) return;
    // With five documents this shows index 4, labelled "5/5".
    showDocument(m_docs.recordCount() - 1);
    // The history tab is brought forward only when the newest document has lines and the reminder
    // flag 31 is on.
    if (!m_docLines.isEmpty() && m_usageReminder) m_leftTabs->setCurrentIndex(1);
}

void TForm_xfjzh::showDocument(int index)
{
    // Out-of-range indexes are ignored, which keeps prior and next at the ends.
    if (index < 0 || index >= m_docs.recordCount()) return;
    m_docIndex = index;
    m_docs.moveTo(index);
    // The label counts from 1, so index 0 of 3 shows "1/3".
    m_position->setText(QStringLiteral("%1/%2").arg(index + 1).arg(m_docs.recordCount()));
    OpenQuery(QStringLiteral("select bh,sl,mch,rq,je from t_sale_mx where dh=") + QuoteSql(m_docs.text(u"dh")),
              m_docLines);
}

void TForm_xfjzh::priorDocument()
{
    // Nothing happens before a card is identified or at the first document.
    if (!m_card.identified() || m_docIndex <= 0) return;
    showDocument(m_docIndex - 1);
}

void TForm_xfjzh::nextDocument()
{
    if (!m_card.identified() || m_docIndex < 0 || m_docIndex + 1 >= m_docs.recordCount()) return;
    showDocument(m_docIndex + 1);
}

void TForm_xfjzh::checkReminders()
{
    const QDate day = today();
    const QString member = QuoteSql(m_card.xxbh);
    const QString date = QuoteSql(day.toString(QStringLiteral("yyyy-MM-dd")));
    common::DataSet solar;
    // Compares the last six characters of the stored birth and jnrq dates with today's date in
    // yyyy-MM-dd form, which leaves the dash, month and day, so the year never matters. Only rows
    // whose flag is 0 are matched.
    OpenQuery(QStringLiteral("select * from s_hy_ren where (bh=%1) and (((right(birth,6)=right(cast(%2 as "
                             "varchar(10)),6)) and birthflag=0) or ((right(jnrq,6)=right(cast(%2 as varchar(10)),6)) "
                             "and jnrqflag=0)) order by bh")
                  .arg(member, date),
              solar);
    bool found = !solar.isEmpty();
    // The lunar query runs only when no solar date matched.
    if (!found) {
        // The lunar month and day both, or it would light up every lunar month.
        const QString lunarMonth = QuoteSql(LunarMonthName(day));
        const QString lunarDay = QuoteSql(LunarDayName(day));
        common::DataSet lunar;
        OpenQuery(QStringLiteral("select * from s_hy_ren where (bh=%1) and ((birthm=%2 and birthd=%3 and birthflag=1) or "
                                 "(jnrqm=%2 and jnrqd=%3 and jnrqflag=1)) order by bh")
                      .arg(member, lunarMonth, lunarDay),
                  lunar);
        found = !lunar.isEmpty();
    }
    if (!found) return;
    m_birthday = true;
    m_sr->setStyleSheet(QStringLiteral("color: red;"));
    m_animation->show();
    // The movie is restarted so the animation begins again for each card with a matching date.
    if (m_movie) {
        m_movie->stop();
        m_movie->start();
    }
}

bool TForm_xfjzh::birthdayShown() const
{
    return m_birthday;
}

void TForm_xfjzh::showPhoto()
{
    common::DataSet row;
    // The parameter is read again on each call rather than taken from readParameters.
    OpenQuery(QStringLiteral("select * from s_system_param where sn=43"), row);
    if (row.isEmpty() || row.text(u"paramvalue") != QLatin1String("1")) return;
    // Only one photo window is kept, so the previous one is closed first.
    closePhoto();
    m_photo = CreateMemberPhotoWindow(this, m_card.xxbh);
    m_photo->setAttribute(Qt::WA_DeleteOnClose);
    // Placed just left of this window, with a one-pixel gap, and aligned with its top edge.
    m_photo->move(frameGeometry().left() - 1 - m_photo->frameGeometry().width(), frameGeometry().top());
    m_photo->show();
}

void TForm_xfjzh::closePhoto()
{
    // With no photo window open, nothing happens.
    if (m_photo) {
        m_photo->close();
        delete m_photo.data();
    }
}

void TForm_xfjzh::showMemberFile()
{
    // Requires both a number in the field and an identified card.
    if (m_cardEdit->text().trimmed().isEmpty() || !m_card.identified()) return;
    QDialog* window = CreateMemberViewWindow(this, m_card.xxbh);
    window->exec();
    delete window;
}

void TForm_xfjzh::cancelFingerprint(const QString& user, const QString& password)
{
    const QString refusal = FingerprintCancelRefusal(user, password);
    // A refusal moves focus to the password field only for the wrong-password text; otherwise
    // focus stays where it is.
    if (!refusal.isEmpty()) {
        if (refusal == QStringLiteral("密码不对！")) m_fingerprintPassword->setFocus();
        Refuse(refusal);
    }
    // Later holder checks get zwflag false for this card. Unticking the box hides the panel
    // through its toggled connection.
    m_card.zwflag = false;
    m_cancelFingerprint->setChecked(false);
}

// --- Lines

QString TForm_xfjzh::goodsSql(const QString& text) const
{
    // Empty search text lists all goods.
    if (text.isEmpty()) return QStringLiteral("select * from V_s_goods order by bh");
    // Typing "ab" matches zjm or mch containing "ab", or a tm equal to "ab". Both values are
    // quoted through QuoteSql.
    const QString like = QuoteSql(QLatin1Char('%') + text + QLatin1Char('%'));
    return QStringLiteral("select * from V_s_goods where zjm like %1 or mch like %1 or tm=%2 order by bh")
        .arg(like, QuoteSql(text));
}

void TForm_xfjzh::searchGoods(const QString& text)
{
    OpenQuery(goodsSql(text), m_goods);
}

void TForm_xfjzh::goodsChosen()
{
    if (!m_goods.isEmpty()) addLine();
}

// Hides a field together with every label whose buddy it is, such as the form captions set up in
// the build methods.
void TForm_xfjzh::hideField(QWidget* field)
{
    field->hide();
    for (QLabel* caption : findChildren<QLabel*>())
        if (caption->buddy() == field) caption->hide();
}

void TForm_xfjzh::addLine()
{
    const QString quantityText = m_quantity->text().trimmed();
    // The quantity is checked before the goods selection. A bad quantity refuses even when no
    // goods row is current.
    if (quantityText.isEmpty()) {
        m_quantity->setFocus();
        Refuse(QStringLiteral("数量不能为空"));
    }
    const auto quantity = Money::parse(quantityText);
    if (!quantity) {
        m_quantity->setFocus();
        Refuse(QStringLiteral("数量不对！"));
    }
    // With no goods row selected, the call returns quietly after the quantity check.
    if (m_goods.isEmpty() || m_goods.currentRow() < 0) return;

    NewSaleLine line;
    line.kind = LineKind::Normal;
    line.bh = m_goods.text(u"bh");
    line.mch = m_goods.text(u"mch");
    line.xsy = CodeBeforeDash(m_seller->currentText());
    line.xsymch = NameAfterDash(m_seller->currentText());
    line.sl = *quantity;
    bool walletDiscounted = false;
    // The choice dialog opens only for an identified card whose holdings cover these goods.
    // Otherwise the line stays Normal with the typed quantity.
    if (m_card.identified() && goodsEntitled(line.bh)) {
        // The card holds something that may pay for the goods: the operator chooses.
        PaymentKindInput input;
        input.card = m_card.bh;
        input.goods = line.bh;
        input.price = m_goods.money(u"dj");
        // The dialog gets whole units: a typed 2.5 is truncated to 2.
        input.quantity = int(quantity->truncated(0).units() / Money::kOne);
        TForm_spxs_xzh choice(input, this);
        choice.load();
        // Read after load and before the dialog runs, so it reflects what the dialog loaded for
        // this card and goods.
        walletDiscounted = choice.walletDiscount();
        if (m_runModal(choice) == QDialog::Accepted) {
            const int kind = choice.lineKind();
            // A kind outside Normal to Wallet leaves the line Normal, but the dialog's quantity is
            // still taken.
            if (kind >= int(LineKind::Normal) && kind <= int(LineKind::Wallet)) line.kind = LineKind(kind);
            line.sl = choice.quantity();
            m_quantity->setText(QString::number(choice.quantity()));
        }
    }
    line.dj = m_goods.money(u"dj");
    DiscountInput in;
    in.cardIdentified = m_card.identified();
    // A wallet line that the dialog reports as not discounted has its rate left undiscounted by
    // DiscountRate.
    in.walletLineUndiscounted = line.kind == LineKind::Wallet && !walletDiscounted;
    in.cardRate = m_card.zhl;
    in.cardDiscountOn = m_card.dzhflag;
    in.goodsLowestRate = m_goods.money(u"zhl");
    line.zhl = DiscountRate(in);
    // The amount uses the line rounding mode from parameters 12 and 36.
    line.je = LineAmount(line.dj, line.zhl, line.sl, m_rounding.lineMode());
    line.bzh = m_remark->text();
    const QString employee = NameAfterDash(m_employee->currentText());

    // The server line keeps the remark alone. The grid's remark adds a space and the employee
    // name.
    storeLine(line, m_goods.text(u"dw"), line.bzh + QLatin1Char(' ') + employee);

    m_quantity->setText(QStringLiteral("1"));
    m_goodsCode->clear();
    m_remark->clear();
    m_goodsCode->setFocus();
}

// Goods are covered when any one of three holdings applies: a positive wallet balance with the
// goods on its list, a usable count package, or a usable time package. The checks run in that
// order and stop at the first match.
bool TForm_xfjzh::goodsEntitled(const QString& goods)
{
    const QString card = QuoteSql(m_card.bh);
    const QString code = QuoteSql(goods);
    common::DataSet rows;
    OpenQuery(QStringLiteral("select dzye from s_card where bh=%1").arg(card), rows);
    // The wallet list is queried only when the card's dzye is above zero.
    if (rows.money(u"dzye") > Money()) {
        OpenQuery(QStringLiteral("select count(*) as jl from t_dzqb_sp where bh=%1 and spbh=%2").arg(card, code), rows);
        if (rows.money(u"jl") > Money()) return true;
    }
    // Each OpenQuery replaces the rows of the one before. getdate() supplies the server time that
    // ServerTime reads.
    OpenQuery(QStringLiteral("select sl,endrq,getdate() as dqrq from t_spxc where bh=%1 and spbh=%2").arg(card, code),
              rows);
    if (!rows.isEmpty() && common::CountPackageUsable(rows.money(u"sl"), rows.text(u"endrq"), ServerTime(rows)))
        return true;
    OpenQuery(QStringLiteral("select endrq,getdate() as dqrq from t_spxs where bh=%1 and spbh=%2").arg(card, code),
              rows);
    return !rows.isEmpty() && common::TimePackageUsable(rows.text(u"endrq"), ServerTime(rows));
}

void TForm_xfjzh::quickSwipe()
{
    Tfrm_xzhskxm swipe(m_card.bh, this);
    swipe.load();
    // Nothing is added when the dialog offers no kinds or is not accepted.
    if (swipe.offeredKinds() == 0 || m_runModal(swipe) != QDialog::Accepted) return;
    const QString seller = swipe.salesperson();
    const QString employee = NameAfterDash(swipe.employee());
    auto take = [&](common::DataSet& items, LineKind kind) {
        for (int r = 0; r < items.recordCount(); ++r) {
            items.moveTo(r);
            // Only ticked items become lines.
            if (!items.value(u"flag").toBool()) continue;
            NewSaleLine line;
            line.kind = kind;
            line.bh = items.text(u"spbh");
            line.mch = items.text(u"mch");
            line.xsy = CodeBeforeDash(seller);
            line.xsymch = NameAfterDash(seller);
            // Count items use their xsl quantity and time items always use 1. The rate is 1 and
            // the amount is price times quantity, so a price of 30 with xsl 2 gives 60 before the
            // swipe rounding.
            line.sl = kind == LineKind::LimitedCount ? items.money(u"xsl") : Money(1);
            line.dj = items.money(u"dj");
            line.zhl = 1;
            line.je = (line.dj * line.sl).apply(m_rounding.swipeMode());
            line.bzh = kind == LineKind::LimitedCount ? employee : QString();
            storeLine(line, items.text(u"dw"), line.bzh);
        }
    };
    // Count items are added before time items, each in its dialog order.
    take(swipe.countItems(), LineKind::LimitedCount);
    take(swipe.timeItems(), LineKind::LimitedTime);
}

void TForm_xfjzh::storeLine(const NewSaleLine& line, const QString& unit, const QString& shownRemark)
{
    // The last posting's message stays only until the first line of the next sale.
    m_lastSale->clear();  // a new sale has started
    // Stored on the server first (with its reserved count); shown only once it is there.
    const int id = AddPendingLine(Sysinfo().czy, m_windowKind, Sysinfo().gsbh, m_card, line);
    m_lines.append();
    m_lines.setValue(u"czy", Sysinfo().czy);
    m_lines.setValue(u"id", id);
    m_lines.setValue(u"bh", line.bh);
    m_lines.setValue(u"mch", line.mch);
    m_lines.setValue(u"dw", unit);
    m_lines.setValue(u"dj", line.dj.toPlainString());
    m_lines.setValue(u"sl", line.sl.toPlainString());
    m_lines.setValue(u"zhl", line.zhl.toPlainString());
    m_lines.setValue(u"je", line.je.toPlainString());
    m_lines.setValue(u"bzh", shownRemark);
    m_lines.setValue(u"flag", int(line.kind));
    m_lines.setValue(u"xsy", line.xsy);
    m_lines.setValue(u"xsymch", line.xsymch);
    m_lines.setValue(u"cardbh", m_card.bh);
    m_lines.setValue(u"hybh", m_card.xxbh);
    m_lines.setValue(u"bs", m_windowKind);
    // jzh 0 marks the row as not yet posted.
    m_lines.setValue(u"jzh", 0);
    m_lines.post();
    recomputeTotals();
}

void TForm_xfjzh::deleteLine()
{
    if (m_lines.isEmpty() || m_lines.currentRow() < 0) return;
    const int id = int(m_lines.value(u"id").toLongLong());
    // Server first, then local, so an abandoned delete leaves the row on screen.
    DeletePendingLine(Sysinfo().czy, m_windowKind, id, m_lines.text(u"mch"));
    m_lines.deleteCurrent();
    recomputeTotals();
}

void TForm_xfjzh::voidLines()
{
    // All pending lines of this operator and window kind are voided on the server, then the grid
    // is emptied and the card and payments are cleared.
    VoidPendingLines(Sysinfo().czy, m_windowKind);
    m_lines.emptyRows();
    resetWindow();
    closePhoto();
    m_cardEdit->setFocus();
}

void TForm_xfjzh::recomputeTotals()
{
    QList<LineFigures> figures;
    // Totals are rebuilt from the grid's text each time. An unreadable quantity or amount counts
    // as zero through parseOrZero.
    for (int r = 0; r < m_lines.recordCount(); ++r) {
        LineFigures f;
        f.kind = KindOf(m_lines, r);
        f.quantity = Money::parseOrZero(m_lines.text(r, m_lines.fieldIndex(u"sl")));
        f.amount = Money::parseOrZero(m_lines.text(r, m_lines.fieldIndex(u"je")));
        figures << f;
    }
    m_totals = ComputeTotals(figures, m_rounding.receivableMode());
    setTotalsShown();
}

void TForm_xfjzh::setTotalsShown()
{
    m_receivable->setText(Shown(m_totals.receivable));
    // Count quantities are shown as whole numbers, so 2.5 shows as 2.
    m_count->setText(m_totals.countQuantity.truncated(0).toPlainString());
    m_time->setText(Shown(m_totals.timeAmount));
    m_wallet->setText(Shown(m_totals.walletAmount));
    // When the totals report cleared, the entered payments and the change are zeroed rather than
    // kept against new totals.
    if (m_totals.cleared) {
        for (QLineEdit* e : {m_cash, m_unionPay, m_stored, m_coupon, m_signed, m_change})
            e->setText(QString::fromLatin1(kZero));
    }
    recomputeChange();
}

void TForm_xfjzh::recomputeChange()
{
    PaymentFigures p;
    // Every figure is read from the fields' text, so a typed payment counts as soon as it changes.
    p.receivable = NumberValue(m_receivable->text());
    p.cash = NumberValue(m_cash->text());
    p.unionPay = NumberValue(m_unionPay->text());
    p.storedValue = NumberValue(m_stored->text());
    p.coupon = NumberValue(m_coupon->text());
    p.signedBill = NumberValue(m_signed->text());
    p.wallet = NumberValue(m_wallet->text());
    m_change->setText(Shown(ComputeChange(p)));
}

void TForm_xfjzh::focusReceivable()
{
    // Recomputes first, so the display receives the receivable of the lines as they are now.
    recomputeTotals();
    m_display.lamp('2');
    m_display.amount(m_receivable->text());
}

void TForm_xfjzh::showRepricePanel(bool price)
{
    // With no lines the panel does not open.
    if (m_lines.isEmpty()) return;
    m_repricePrice = price;
    m_repriceCaption->setText(price ? QStringLiteral("任意单价:") : QStringLiteral("任意打折:"));
    m_repriceValue->clear();
    // The user field keeps its last entry, while the value and password are cleared each time.
    m_repricePassword->clear();
    m_repricePanel->show();
    m_repriceValue->setFocus();
}

void TForm_xfjzh::repriceLine(bool price, const QString& value, const QString& user, const QString& password)
{
    if (m_lines.isEmpty() || m_lines.currentRow() < 0) return;
    // Non-admin operators need a row in s_czy_qx with the rights name shown before any other check
    // runs.
    if (!Sysinfo().isAdmin()) {
        common::DataSet right;
        OpenQuery(QStringLiteral("select * from s_czy_qx where bh=%1 and mch='任意打折'").arg(QuoteSql(Sysinfo().czy)),
                  right);
        if (right.isEmpty()) Refuse(QStringLiteral("你无权操作"));
    }
    common::DataSet op;
    // The user entered in the panel must exist and give the right password. This user is checked
    // in addition to the logged-in operator's right.
    OpenQuery(QStringLiteral("select * from s_czy where bh=") + QuoteSql(user.trimmed()), op);
    if (op.isEmpty()) Refuse(QStringLiteral("输入用户编号不存在"));
    if (!OperatorPasswordMatches(user, password)) {
        m_repricePassword->setFocus();
        Refuse(QStringLiteral("密码不对！"));
    }
    const auto entered = Money::parse(value);
    if (!entered) {
        m_repriceValue->setFocus();
        Refuse(price ? QStringLiteral("单价不对！") : QStringLiteral("打折率不对！"));
    }
    Money dj = m_lines.money(u"dj");
    const Money sl = m_lines.money(u"sl");
    Money zhl = m_lines.money(u"zhl");
    // A new price resets the rate to 1. A new rate keeps the price.
    if (price) {
        dj = *entered;
        zhl = 1;
    } else {
        zhl = *entered;
    }
    // Rounded to two decimals: a price of 50 at rate 0.8 for quantity 3 gives 120.00.
    const Money je = (dj * zhl * sl).rounded(2);
    const int id = int(m_lines.value(u"id").toLongLong());
    // The server line is changed before the grid, so an abandoned update leaves the old figures
    // shown.
    ExecSql(RepriceLineSql(Sysinfo().czy, m_windowKind, id, dj, zhl, je));
    m_lines.edit();
    m_lines.setValue(u"dj", dj.toPlainString());
    m_lines.setValue(u"zhl", zhl.toPlainString());
    m_lines.setValue(u"je", je.toPlainString());
    m_lines.post();
    m_repricePanel->hide();
    // Focusing the receivable refreshes the totals and the display, then the cursor moves to cash.
    m_receivable->setFocus();
    m_cash->setFocus();
    recomputeTotals();
}

// --- Settlement

QWidget* TForm_xfjzh::buildSignedBillPanel()
{
    m_signedPanel = new QWidget(this);
    m_signedPanel->setObjectName(QStringLiteral("qd_Panel"));
    auto* row = new QHBoxLayout(m_signedPanel);
    m_signedUser = new QLineEdit(m_signedPanel);
    m_signedUser->setObjectName(QStringLiteral("qdyh_Edit"));
    m_signedUser->installEventFilter(common::QuoteRefusal::instance());
    m_signedPassword = new QLineEdit(m_signedPanel);
    m_signedPassword->setObjectName(QStringLiteral("qdkl_Edit"));
    m_signedPassword->setEchoMode(QLineEdit::Password);
    m_signedAmount = new QLineEdit(m_signedPanel);
    m_signedAmount->setObjectName(QStringLiteral("qdje_Edit"));
    NumberKeyFilter::install(m_signedAmount, kUnsignedDecimalKeys);
    auto* ok = new QPushButton(QStringLiteral("确定"), m_signedPanel);
    ok->setObjectName(QStringLiteral("qd_Button"));
    ok->setAutoDefault(false);
    auto* close = new QToolButton(m_signedPanel);
    close->setText(QStringLiteral("×"));
    row->addWidget(new QLabel(QStringLiteral("用户编号："), m_signedPanel));
    row->addWidget(m_signedUser);
    row->addWidget(new QLabel(QStringLiteral("用户口令："), m_signedPanel));
    row->addWidget(m_signedPassword);
    row->addWidget(new QLabel(QStringLiteral("签单金额："), m_signedPanel));
    row->addWidget(m_signedAmount);
    row->addWidget(ok);
    row->addWidget(close);
    connect(ok, &QPushButton::clicked, this, common::Guard([this] {
                // The typed user, password and amount go to confirmSignedBill, which refuses and
                // keeps the panel open on any problem.
                confirmSignedBill(m_signedUser->text(), m_signedPassword->text(), m_signedAmount->text());
            }));
    // The close button hides the panel and changes nothing.
    connect(close, &QToolButton::clicked, m_signedPanel, &QWidget::hide);
    m_signedPanel->hide();
    return m_signedPanel;
}

QWidget* TForm_xfjzh::buildReprintPanel()
{
    // Laid over the window when "重打单据" is chosen.
    m_reprintPanel = new QWidget(this);
    m_reprintPanel->setObjectName(QStringLiteral("xzhdh_Pane"));
    m_reprintPanel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_reprintPanel);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日期："), m_reprintPanel));
    m_reprintDate = new QDateEdit(m_reprintPanel);
    m_reprintDate->setObjectName(QStringLiteral("rq_DateEdit"));
    m_reprintDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_reprintDate->setCalendarPopup(true);
    top->addWidget(m_reprintDate);
    auto* query = new QPushButton(QStringLiteral("查询"), m_reprintPanel);
    query->setObjectName(QStringLiteral("cx_Button"));
    top->addWidget(query);
    top->addStretch(1);
    layout->addLayout(top);
    auto* grids = new QHBoxLayout;
    m_reprintDocsGrid = new DataGrid(m_reprintPanel);
    m_reprintDocsGrid->setObjectName(QStringLiteral("dh_DBGrid"));
    m_reprintDocsGrid->addColumn(QStringLiteral("单据号"), QStringLiteral("dh"), 130);
    m_reprintDocsGrid->addColumn(QStringLiteral("会员卡号"), QStringLiteral("cardbh"), 90);
    m_reprintDocsGrid->addColumn(QStringLiteral("日期"), QStringLiteral("rq"), 90);
    m_reprintDocsGrid->setDataSet(&m_reprintDocs);
    m_reprintLinesGrid = new DataGrid(m_reprintPanel);
    m_reprintLinesGrid->setObjectName(QStringLiteral("mx_DBGrid"));
    m_reprintLinesGrid->addColumn(QStringLiteral("编号"), QStringLiteral("bh"), 70);
    m_reprintLinesGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 120);
    m_reprintLinesGrid->addColumn(QStringLiteral("单位"), QStringLiteral("dw"), 40);
    m_reprintLinesGrid->addColumn(QStringLiteral("单价"), QStringLiteral("dj"), 60);
    m_reprintLinesGrid->addColumn(QStringLiteral("数量"), QStringLiteral("sl"), 50);
    m_reprintLinesGrid->addColumn(QStringLiteral("打折率"), QStringLiteral("zhl"), 55);
    m_reprintLinesGrid->addColumn(QStringLiteral("金额"), QStringLiteral("je"), 70);
    m_reprintLinesGrid->addColumn(QStringLiteral("销售员"), QStringLiteral("xsymch"), 70);
    m_reprintLinesGrid->addColumn(QStringLiteral("备注"), QStringLiteral("bzh"), 120);
    m_reprintLinesGrid->setDataSet(&m_reprintLines);
    grids->addWidget(m_reprintDocsGrid, 2);
    grids->addWidget(m_reprintLinesGrid, 3);
    layout->addLayout(grids, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* print = new QPushButton(QStringLiteral("打  印"), m_reprintPanel);
    print->setObjectName(QStringLiteral("dy_Button"));
    auto* cancel = new QPushButton(QStringLiteral("取  消"), m_reprintPanel);
    cancel->setObjectName(QStringLiteral("qx_Button"));
    buttons->addWidget(print);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(query, &QPushButton::clicked, this, common::Guard([this] { queryReprint(m_reprintDate->date()); }));
    connect(print, &QPushButton::clicked, this, common::Guard([this] { reprint(); }));
    connect(cancel, &QPushButton::clicked, this, [this] { closeReprint(); });
    // Moving to another document in the list reloads its lines.
    connect(&m_reprintDocs, &common::DataSet::currentChanged, this,
            [this] { common::Guarded([this] { loadReprintLines(); }); });
    // Fixed position and size inside the window. It does not follow window resizes.
    m_reprintPanel->setGeometry(8, 36, 921, 600);
    m_reprintPanel->hide();
    return m_reprintPanel;
}

void TForm_xfjzh::paymentFieldLeft(QLineEdit* field)
{
    // Set while this code moves the focus on purpose, so the FocusOut that causes does not run the
    // check again.
    if (m_leavingPayment) return;
    if (field != m_stored) {
        // An emptied payment field other than stored value becomes "0".
        if (field->text().trimmed().isEmpty()) field->setText(QStringLiteral("0"));
        return;
    }
    // An emptied stored-value field stays empty, and checkout uses that through storedEntered.
    // Only an amount above the card's ye is reported.
    if (!field->text().trimmed().isEmpty() && NumberValue(field->text()) > m_card.ye) {
        // The message box takes the focus for a moment; the field gets it back.
        m_leavingPayment = true;
        InfoBox(QString::fromUtf8(kStoredValueShort));
        field->setFocus();
        m_leavingPayment = false;
    }
}

void TForm_xfjzh::openSignedBill()
{
    // The receivable is brought up to date before a signed amount is entered against it.
    focusReceivable();
    m_signedUser->clear();
    m_signedPassword->clear();
    m_signedAmount->clear();
    m_signedPanel->show();
    m_signedUser->setFocus();
}

void TForm_xfjzh::confirmSignedBill(const QString& user, const QString& password, const QString& amount)
{
    common::DataSet op;
    OpenQuery(QStringLiteral("select * from s_czy where bh=") + QuoteSql(user.trimmed()), op);
    const Money value = NumberValue(amount);
    // SignedBillRefusal gets whether the user exists, whether the password matches, the amount and
    // the user's qdje limit, which is taken as zero when the user is unknown.
    const QString refusal = SignedBillRefusal(!op.isEmpty(), !op.isEmpty() && OperatorPasswordMatches(user, password),
                                              value, op.isEmpty() ? Money() : op.money(u"qdje"));
    if (!refusal.isEmpty()) {
        // Focus goes to the field behind the refusal: the user when unknown, the password when
        // wrong, otherwise the amount.
        if (op.isEmpty())
            m_signedUser->setFocus();
        else if (refusal == QStringLiteral("密码不对！"))
            m_signedPassword->setFocus();
        else
            m_signedAmount->setFocus();
        Refuse(refusal);
    }
    // The signer is sent with the posting as qdr. resetWindow clears it.
    m_signer = user.trimmed();
    m_signed->setText(Shown(value));
    m_signedPanel->hide();
    recomputeChange();
}

void TForm_xfjzh::chooseIntroducer()
{
    TForm_help lookup(this);
    lookup.setMode(kLookupCards);
    if (m_runModal(lookup) != QDialog::Accepted || lookup.rows().isEmpty()) return;
    // Stored as "bh-mch". postSale sends the part before the dash as jsr.
    m_introducer->setText(lookup.rows().text(u"bh") + QLatin1Char('-') + lookup.rows().text(u"mch"));
}

// Runs the holder check again without cancelling the sale on failure, unlike verifyHolder.
bool TForm_xfjzh::verifyAtCheckout()
{
    return RunHolderCheck(m_card.zwflag, m_card.xxbh, m_card.bh, this, m_runModal).verified;
}

void TForm_xfjzh::checkout()
{
    // The remaining-count text of an earlier sale is dropped before anything can print.
    m_remaining.clear();
    if (m_lines.isEmpty()) return;
    // The receivable from the lines as they are now (the receivable field's entry).
    focusReceivable();

    // A pasted minus sign is refused as a typed one is.
    for (QLineEdit* e : {m_cash, m_unionPay, m_stored, m_coupon, m_signed, m_wallet})
        if (NumberValue(e->text()) < common::Money()) {
            e->setFocus();
            Refuse(QString::fromUtf8(kNoNegativeAmount));
        }

    SettlementInput in;
    in.pay.receivable = NumberValue(m_receivable->text());
    in.pay.cash = NumberValue(m_cash->text());
    in.pay.unionPay = NumberValue(m_unionPay->text());
    in.pay.storedValue = NumberValue(m_stored->text());
    in.pay.coupon = NumberValue(m_coupon->text());
    in.pay.signedBill = NumberValue(m_signed->text());
    in.pay.wallet = NumberValue(m_wallet->text());
    in.change = NumberValue(m_change->text());
    in.storedEntered = !m_stored->text().trimmed().isEmpty();
    // The quick channel has no wallet or package lines to check.
    in.card = m_card.identified() && !quickChannel();
    in.balance = m_card.ye;
    in.walletBalance = m_card.dzye;
    // The callback queries t_spxc for rows whose tmpsl is above sl. It runs only if
    // CheckSettlement calls it.
    const SettlementRefusal refusal = CheckSettlement(in, [this] {
        common::DataSet short_;
        OpenQuery(QStringLiteral("select * from t_spxc where tmpsl>sl and bh=") + QuoteSql(m_card.bh), short_);
        return !short_.isEmpty();
    });
    if (refusal.refused()) {
        // The focus move is wrapped in m_leavingPayment so that paymentFieldLeft does not show its
        // own message as well.
        if (refusal.focus == SettlementFocus::StoredValue) {
            m_leavingPayment = true;
            m_stored->setFocus();
            m_leavingPayment = false;
        }
        Refuse(refusal.message);
    }

    // Past the payment checks the quick channel starts afresh, whatever the attempt's outcome.
    struct AfterAttempt {
        TForm_xfjzh* window;
        ~AfterAttempt()
        {
            if (!window->quickChannel()) return;
            window->resetWindow();
            window->m_verified = false;
            window->closePhoto();
            window->m_cardEdit->setFocus();
        }
    } afterAttempt{this};

    if (!m_verified) {
        // An unidentified card, or the verification parameter being off, counts as verified.
        // Otherwise the operator is told and the check runs again.
        if (!m_card.identified() || !m_verifyRequired) {
            m_verified = true;
        } else {
            InfoBox(QString::fromUtf8(kNotVerified));
            m_verified = verifyAtCheckout();
        }
    }

    // A zero maxje means the card has no daily limit.
    if (m_card.identified() && !m_card.maxje.isZero()) {
        common::DataSet sold;
        OpenQuery(DailySalesSql(m_card.bh, today()), sold);
        if (DailyLimitReached(m_card.maxje, sold.money(u"je"), in.pay.receivable))
            Refuse(QString::fromUtf8(kDailyLimitReached));
    }

    // An unverified sale is not posted. Its lines stay pending and the card stays, except in the
    // quick channel, which resets anyway.
    if (m_verified) {
        m_display.lamp('4');
        m_display.amount(m_change->text());
        // Taken before postSale, because afterPosting resets these fields.
        const QString received = m_receivable->text().trimmed();
        const QString change = m_change->text().trimmed();
        const QString dh = postSale();
        m_lastSale->setText(PostedSaleText(dh, received, change));
        afterPosting(dh);
    }
    // Verification lasts for one checkout attempt only.
    m_verified = false;
    closePhoto();
    m_cardEdit->setFocus();
}

QString TForm_xfjzh::postSale()
{
    PostingArgs a;
    a.czy = Sysinfo().czy;
    a.gsbh = Sysinfo().gsbh;
    a.xj = NumberValue(m_cash->text());
    a.chzh = NumberValue(m_stored->text());
    a.yinlian = NumberValue(m_unionPay->text());
    a.yhq = NumberValue(m_coupon->text());
    a.jck = NumberValue(m_count->text());
    a.xsk = NumberValue(m_time->text());
    a.qd = NumberValue(m_signed->text());
    a.ysje = NumberValue(m_receivable->text());
    // Read from the hidden field, which nothing in the window sets beyond its kZero start.
    a.ssje = NumberValue(m_received->text());
    a.dzje = NumberValue(m_wallet->text());
    // Taken from the totals rather than a field.
    a.jckje = m_totals.countLineAmount;
    a.qdr = m_signer;
    a.cardbh = m_card.bh;
    a.hybh = m_card.xxbh;
    a.hyzjm = m_card.hyzjm;
    a.cardzjm = m_card.cardzjm;
    a.cardjsr = m_card.jsr;
    a.bs = m_windowKind;
    a.jsr = CodeBeforeDash(m_introducer->text());
    // The change figure is sent under the name zhl, the same name the lines use for their rate.
    a.zhl = NumberValue(m_change->text());
    common::DataSet answer;
    OpenQuery(PostingSql(a), answer);
    // The posting query answers with a document number in its result column. An empty answer or
    // "0" is refused, and the lines stay pending.
    const QString dh = answer.text(u"result").trimmed();
    if (dh.isEmpty() || dh == QLatin1String("0")) Refuse(QString::fromUtf8(kPostingFailed));
    return dh;
}

void TForm_xfjzh::afterPosting(const QString& dh)
{
    m_lastDocument = dh;
    // The header row is kept for the receipt printed below.
    OpenQuery(HeaderRowSql(m_receipt.headerFields, dh), m_header);
    if (m_card.identified() && !quickChannel()) {
        bool found = false;
        Money left;
        // Only the first LimitedCount line is looked up. Its package's remaining sl goes into the
        // receipt text.
        for (int r = 0; r < m_lines.recordCount(); ++r) {
            if (KindOf(m_lines, r) != LineKind::LimitedCount) continue;
            common::DataSet package;
            OpenQuery(QStringLiteral("select * from t_spxc where bh=%1 and spbh=%2")
                          .arg(QuoteSql(m_card.bh), QuoteSql(m_lines.text(r, m_lines.fieldIndex(u"bh")))),
                      package);
            found = !package.isEmpty();
            left = package.money(u"sl");
            break;
        }
        m_remaining = RemainingCountText(found, left);
    }
    if (m_devices.drawer) OpenCashDrawer(m_devices.drawerDevice);
    // Printing needs both parameter 25 and the ticked box. Preview shows one receipt, otherwise
    // m_receiptCopies are printed.
    if (m_printAfter && m_printBox->isChecked()) {
        if (m_preview->isChecked())
            CallReceipt(receiptKind(), m_receipt, m_lines, m_header, m_remaining, true, this);
        else
            PrintReceiptCopies(receiptKind(), m_receipt, m_lines, m_header, m_remaining, m_receiptCopies, this);
    }
    // The grid is reloaded from the server after posting.
    LoadPendingLines(Sysinfo().czy, m_windowKind, m_lines);
    if (m_icCards && m_card.identified()) {
        // The card is given the balance the database holds after the posting.
        common::DataSet balance;
        OpenQuery(QStringLiteral("select ye from s_card where bh=") + QuoteSql(m_card.bh.trimmed()), balance);
        const QString ye = balance.money(u"ye").toPlainString();
        // If writing the card is abandoned, the method returns before resetWindow, so the card and
        // payments stay shown.
        if (!common::Guarded([&] { WriteIcCard(m_card.bh.trimmed(), ye); })) return;
    }
    resetWindow();
}

void TForm_xfjzh::showReprint()
{
    // The date edit starts at today, but the first list comes from the server's own date function.
    m_reprintDate->setDate(today());
    OpenQuery(QStringLiteral("select * from t_sale_hz where xxrq>=dbo.getgshrq(getdate()) order by +dh desc"),
              m_reprintDocs);
    m_reprintPanel->raise();
    m_reprintPanel->show();
    loadReprintLines();
}

void TForm_xfjzh::queryReprint(const QDate& from)
{
    // Lists documents from the chosen date onwards, newest document number first.
    OpenQuery(QStringLiteral("select * from t_sale_hz where xxrq>=%1 order by +dh desc")
                  .arg(QuoteSql(from.toString(QStringLiteral("yyyy-MM-dd")))),
              m_reprintDocs);
    loadReprintLines();
}

void TForm_xfjzh::loadReprintLines()
{
    // With no current document, the lines grid is emptied.
    if (m_reprintDocs.isEmpty() || m_reprintDocs.currentRow() < 0) {
        m_reprintLines.clear();
        return;
    }
    // Each line's unit is looked up from s_goods by its bh.
    OpenQuery(QStringLiteral("select *,(select dw from s_goods where bh=t_sale_mx.bh) as dw from t_sale_mx where dh=") +
                  QuoteSql(m_reprintDocs.text(u"dh")),
              m_reprintLines);
}

void TForm_xfjzh::reprint()
{
    if (m_reprintDocs.isEmpty() || m_reprintDocs.currentRow() < 0) return;
    const QString dh = m_reprintDocs.text(u"dh");
    common::DataSet header;
    OpenQuery(HeaderRowSql(m_receipt.headerFields, dh), header);
    // Only a receipt that was printed counts as reprinted; the quick channel's receipt names nobody.
    const QString text = quickChannel() ? QString() : Sysinfo().czymch;
    // Only a receipt whose print call returns Done is recorded. A cancelled print leaves the panel
    // open.
    if (CallReceipt(receiptKind(), m_receipt, m_reprintLines, header, text, false, this) != PrintCallResult::Done)
        return;
    // Outside the quick channel, the reprinting operator's name is written to cdczy of the
    // document.
    if (!quickChannel())
        ExecSql(
            QStringLiteral("update t_sale_hz set cdczy=%1 where dh=%2").arg(QuoteSql(Sysinfo().czymch), QuoteSql(dh)));
    closeReprint();
}

void TForm_xfjzh::closeReprint()
{
    m_reprintPanel->hide();
    // Clearing both data sets frees the rows, and the next showReprint queries them again.
    m_reprintDocs.clear();
    m_reprintLines.clear();
}

QString TForm_xfjzh::printSwitchKey() const
{
    // The print choice is kept under a separate local key for the quick channel.
    return QString::fromLatin1(quickChannel() ? localkeys::kJzhdyTd : localkeys::kJzhdy);
}

ReceiptKind TForm_xfjzh::receiptKind() const
{
    return quickChannel() ? ReceiptKind::QuickChannel : ReceiptKind::Checkout;
}

// Builds the window with the default checkout kind. The parent owns it once the parent is deleted.
QDialog* CreateCheckoutWindow(QWidget* parent)
{
    return new TForm_xfjzh(parent);
}

}  // namespace client
