/*
 * Runs the gift exchange window, where a member card's points pay for gifts. The card is
 * identified by typing, by lookup or by reading an IC card; it is then checked and, where the
 * setting requires it, verified with the holder. The card's past exchange documents can be paged
 * through. Gifts are searched as the code is typed, and each added line is written to the
 * operator's temporary table on the server, from which the list and its point total are read back.
 * Confirming checks points, card and verification, runs the exchange and shows the new document's
 * lines. Keys are caught through an application-wide event filter.
 */
#include "client/frontdesk/tform_thsp.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/checkout/holdercheck.h"
#include "client/core/captionbar.h"
#include "client/core/datagrid.h"
#include "client/core/iccard.h"
#include "client/core/inputhelpers.h"
#include "client/core/lookupwindow.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/frontdesk/giftexchange.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

using common::Money;
using common::QuoteSql;

namespace {

// Shown in the balance labels whenever no card is taken.
const char kZero[] = "0.00";

// Shows the text and then ends the current action through Abandon. It never returns, so code after
// a refusal runs only when the check passed.
[[noreturn]] void Refuse(const QString& text)
{
    InfoBox(text);
    common::Abandon();
}

QLabel* Value(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setMinimumWidth(70);
    return label;
}

}  // namespace

TForm_thsp::TForm_thsp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm_thsp"));
    setWindowTitle(QStringLiteral("兑换商品"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Modal dialogs run through m_runModal, which calls exec by default; both the card lookup and
    // the holder check go through it.
    m_runModal = [](QDialog& dialog) { return dialog.exec(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(new CaptionBar(this));
    layout->addWidget(buildCardBar());
    auto* body = new QHBoxLayout;
    body->addWidget(buildLeftPanel(), 2);
    body->addWidget(buildRightPanel(), 3);
    layout->addLayout(body, 1);
    resize(900, 600);
    // Installed on the whole application, so keys reach handleKey whichever child has focus;
    // eventFilter then keeps only keys aimed at widgets in this window.
    qApp->installEventFilter(this);
}

TForm_thsp::~TForm_thsp()
{
    // Removed here so the application no longer calls into a destroyed window.
    qApp->removeEventFilter(this);
}

QWidget* TForm_thsp::buildCardBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("card_Panel"));
    auto* row = new QHBoxLayout(bar);
    row->addWidget(new QLabel(QStringLiteral("会员卡号："), bar));
    m_cardEdit = new QLineEdit(bar);
    m_cardEdit->setObjectName(QStringLiteral("cardbh_Edit"));
    m_cardEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_cardEdit->setAcceptDrops(false);
    m_cardEdit->setMaxLength(30);
    m_cardEdit->installEventFilter(common::QuoteRefusal::instance());
    row->addWidget(m_cardEdit);
    m_cardLookup = new QToolButton(bar);
    m_cardLookup->setObjectName(QStringLiteral("cardbh_Button"));
    m_cardLookup->setText(QStringLiteral("..."));
    m_cardLookup->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_cardLookup);
    connect(m_cardLookup, &QToolButton::clicked, this, common::Guard([this] { lookupCard(); }));
    // Any edit of the card number drops the verification, so confirm asks again if the number
    // changes after the card was taken.
    connect(m_cardEdit, &QLineEdit::textChanged, this, [this] { m_verified = false; });
    m_mch = Value(QStringLiteral("mch_Label"), QString(), bar);
    m_lx = Value(QStringLiteral("lx_Label"), QString(), bar);
    m_ye = Value(QStringLiteral("ye_Label"), QString::fromLatin1(kZero), bar);
    m_dzye = Value(QStringLiteral("dzye_Label"), QString::fromLatin1(kZero), bar);
    m_jf = Value(QStringLiteral("jf_Label"), QStringLiteral("0"), bar);
    const QList<QPair<QString, QLabel*>> labels{{QStringLiteral("会员姓名："), m_mch},
                                                {QStringLiteral("卡类型："), m_lx},
                                                {QStringLiteral("卡余额："), m_ye},
                                                {QStringLiteral("电子钱包："), m_dzye},
                                                {QStringLiteral("积分："), m_jf}};
    for (const auto& [caption, value] : labels) {
        row->addSpacing(8);
        row->addWidget(new QLabel(caption, bar));
        row->addWidget(value);
    }
    row->addStretch(1);
    return bar;
}

QWidget* TForm_thsp::buildLeftPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QGridLayout;
    m_code = new QLineEdit(panel);
    m_code->setObjectName(QStringLiteral("spbh_Edit"));
    m_code->installEventFilter(common::QuoteRefusal::instance());
    m_quantity = new QLineEdit(QStringLiteral("1"), panel);
    m_quantity->setObjectName(QStringLiteral("sl_edit"));
    NumberKeyFilter::install(m_quantity, kUnsignedDecimalKeys);
    auto* add = new QPushButton(QStringLiteral("增加(+)"), panel);
    add->setObjectName(QStringLiteral("BitBtn1"));
    add->setAutoDefault(false);
    add->setFocusPolicy(Qt::NoFocus);
    form->addWidget(new QLabel(QStringLiteral("编号\\简拼："), panel), 0, 0);
    form->addWidget(m_code, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("数     量："), panel), 1, 0);
    form->addWidget(m_quantity, 1, 1);
    form->addWidget(add, 2, 1);
    layout->addLayout(form);
    connect(add, &QPushButton::clicked, this, common::Guard([this] { addLine(); }));
    // Each change of the code reruns the gift search on the server, and an abandoned search is
    // caught here so typing can continue.
    connect(m_code, &QLineEdit::textChanged, this,
            [this](const QString& text) { common::Guarded([&] { searchGifts(text); }); });

    m_tabs = new QTabWidget(panel);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_giftsGrid = new DataGrid(m_tabs);
    m_giftsGrid->setObjectName(QStringLiteral("DBGridEh2"));
    m_giftsGrid->addColumn(QStringLiteral("编号"), QStringLiteral("bh"), 80);
    m_giftsGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 140);
    m_giftsGrid->addColumn(QStringLiteral("分值"), QStringLiteral("jf"), 60);
    m_giftsGrid->setDataSet(&m_gifts);
    m_giftsGrid->view()->installEventFilter(this);
    connect(m_giftsGrid->view(), &QTableView::doubleClicked, this, common::Guard([this] { addLine(); }));
    m_tabs->addTab(m_giftsGrid, QStringLiteral("商品项目"));

    auto* history = new QWidget(m_tabs);
    auto* hl = new QVBoxLayout(history);
    auto* nav = new QHBoxLayout;
    auto* prior = new QPushButton(QStringLiteral("上一单"), history);
    prior->setObjectName(QStringLiteral("prior_button"));
    auto* next = new QPushButton(QStringLiteral("下一单"), history);
    next->setObjectName(QStringLiteral("next_button"));
    for (QPushButton* b : {prior, next}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        nav->addWidget(b);
    }
    m_position = new QLabel(history);
    m_position->setObjectName(QStringLiteral("jl_Label"));
    nav->addWidget(m_position, 1);
    hl->addLayout(nav);
    m_historyGrid = new DataGrid(history);
    m_historyGrid->setObjectName(QStringLiteral("xfjl_DBGrid"));
    m_historyGrid->addColumn(QStringLiteral("日期"), QStringLiteral("rq"), 90);
    m_historyGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 120);
    m_historyGrid->addColumn(QStringLiteral("分值"), QStringLiteral("jf"), 60);
    m_historyGrid->addColumn(QStringLiteral("数量"), QStringLiteral("sl"), 50);
    m_historyGrid->setDataSet(&m_docLines);
    hl->addWidget(m_historyGrid, 1);
    connect(prior, &QPushButton::clicked, this, common::Guard([this] { priorDocument(); }));
    connect(next, &QPushButton::clicked, this, common::Guard([this] { nextDocument(); }));
    m_tabs->addTab(history, QStringLiteral("兑换记录"));
    layout->addWidget(m_tabs, 1);
    return panel;
}

QWidget* TForm_thsp::buildRightPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("兑换商品清单"), panel));
    m_linesGrid = new DataGrid(panel);
    m_linesGrid->setObjectName(QStringLiteral("DBGridEh1"));
    m_linesGrid->addColumn(QStringLiteral("编号"), QStringLiteral("bh"), 80);
    m_linesGrid->addColumn(QStringLiteral("名称"), QStringLiteral("mch"), 140);
    m_linesGrid->addColumn(QStringLiteral("兑换数量"), QStringLiteral("sl"), 70);
    m_linesGrid->addColumn(QStringLiteral("单分值"), QStringLiteral("dgjf"), 60);
    m_linesGrid->addColumn(QStringLiteral("分值"), QStringLiteral("jf"), 70);
    m_linesGrid->setFooterText(QStringLiteral("bh"), QStringLiteral("   合计"));
    m_linesGrid->setFooterSum(QStringLiteral("sl"));
    m_linesGrid->setFooterSum(QStringLiteral("jf"));
    m_linesGrid->setDataSet(&m_lines);
    m_linesGrid->view()->installEventFilter(this);
    auto* menu = new QMenu(m_linesGrid);
    connect(menu->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            common::Guard([this] { deleteLine(); }));
    m_linesGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delete menu opens at the clicked point, mapped from viewport to screen coordinates.
    connect(m_linesGrid->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(m_linesGrid->view()->viewport()->mapToGlobal(at)); });
    layout->addWidget(m_linesGrid, 1);

    // Cancelling the fingerprint requirement: the holder is then checked by the card password.
    m_fingerprintPanel = new QWidget(panel);
    m_fingerprintPanel->setObjectName(QStringLiteral("zw_Panel"));
    auto* fp = new QHBoxLayout(m_fingerprintPanel);
    m_fingerprintUser = new QLineEdit(m_fingerprintPanel);
    m_fingerprintUser->setObjectName(QStringLiteral("zwyh_Edit"));
    m_fingerprintUser->installEventFilter(common::QuoteRefusal::instance());
    m_fingerprintPassword = new QLineEdit(m_fingerprintPanel);
    m_fingerprintPassword->setObjectName(QStringLiteral("zwkl_Edit"));
    m_fingerprintPassword->setEchoMode(QLineEdit::Password);
    auto* fpOk = new QPushButton(QStringLiteral("确定"), m_fingerprintPanel);
    fpOk->setAutoDefault(false);
    auto* fpClose = new QToolButton(m_fingerprintPanel);
    fpClose->setText(QStringLiteral("×"));
    fp->addWidget(new QLabel(QStringLiteral("用户编号："), m_fingerprintPanel));
    fp->addWidget(m_fingerprintUser);
    fp->addWidget(new QLabel(QStringLiteral("用户口令："), m_fingerprintPanel));
    fp->addWidget(m_fingerprintPassword);
    fp->addWidget(fpOk);
    fp->addWidget(fpClose);
    connect(fpOk, &QPushButton::clicked, this, common::Guard([this] { cancelFingerprint(); }));
    // Closing the panel only hides it; the check box stays ticked.
    connect(fpClose, &QToolButton::clicked, m_fingerprintPanel, &QWidget::hide);
    m_fingerprintPanel->hide();
    layout->addWidget(m_fingerprintPanel);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定(PageDn)"), panel);
    ok->setObjectName(QStringLiteral("qd_Button"));
    auto* voidButton = new QPushButton(QStringLiteral("作废(End)"), panel);
    voidButton->setObjectName(QStringLiteral("zf_Button"));
    auto* cancel = new QPushButton(QStringLiteral("取消(Esc)"), panel);
    cancel->setObjectName(QStringLiteral("cl_Button"));
    for (QPushButton* b : {ok, voidButton, cancel}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    m_cancelFingerprint = new QCheckBox(QStringLiteral("取消指纹验证"), panel);
    m_cancelFingerprint->setObjectName(QStringLiteral("zw_CheckBox"));
    m_cancelFingerprint->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_cancelFingerprint);
    connect(ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(voidButton, &QPushButton::clicked, this, common::Guard([this] { voidLines(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ticking the box shows the user and password panel. cancelFingerprint unticks the box once
    // the cancellation is accepted, which hides the panel again.
    connect(m_cancelFingerprint, &QCheckBox::toggled, this, [this](bool on) {
        m_fingerprintPanel->setVisible(on);
        if (on) m_fingerprintUser->setFocus();
    });
    layout->addLayout(buttons);
    return panel;
}

QLineEdit* TForm_thsp::field(const QString& objectName) const
{
    return findChild<QLineEdit*>(objectName);
}

QLabel* TForm_thsp::label(const QString& objectName) const
{
    return findChild<QLabel*>(objectName);
}

// --- Opening

void TForm_thsp::load()
{
    // Set first, so an abandoned load is not run again on the next show.
    m_loaded = true;
    m_total = Money();
    clearCard();
    common::DataSet params;
    OpenQuery(QStringLiteral("select * from s_system_param where sn in (1,3,19,33)"), params);
    QHash<int, QString> values;
    // Each parameter is keyed by its sn with its value trimmed; for example, paramvalue " 1 " for
    // sn 19 turns holder verification on. A missing parameter reads as an empty string, so its
    // setting is off.
    for (int r = 0; r < params.recordCount(); ++r)
        values.insert(int(params.value(r, params.fieldIndex(u"sn")).toLongLong()),
                      params.text(r, params.fieldIndex(u"paramvalue")).trimmed());
    m_icCards = IcCardManagementOn();
    m_noManualEntry = values.value(3) == QLatin1String("1");
    m_verifyRequired = values.value(19) == QLatin1String("1");
    m_goodsCatalogue = values.value(33) == QLatin1String("1");
    // Removes this operator's lines with jzh=1 before the list is loaded.
    ExecSql(QStringLiteral("delete from t_th_lp_tmp where czy=%1 and jzh=1").arg(QuoteSql(Sysinfo().czy)));
    OpenQuery(GiftsSql(m_goodsCatalogue), m_gifts);
    loadLines();
    m_tabs->setCurrentIndex(0);
}

void TForm_thsp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded) return;
    if (!common::Guarded([this] { load(); })) return;
    move(x(), qMax(0, y() - 26));
    m_cardEdit->setFocus();
}

void TForm_thsp::loadLines()
{
    OpenQuery(GiftLinesSql(Sysinfo().czy), m_lines);
    // The total comes from the lines the server returns, not from anything kept on the client.
    m_total = GiftTotal(m_lines);
}

// --- Keys

bool TForm_thsp::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only key presses aimed at widgets of this window are handled, since the filter sees the
    // whole application.
    if (event->type() == QEvent::KeyPress && widget && widget->window() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool handled = false;
        // An abandoned action was the window's key too: it must not reach the parents again.
        const bool done = common::Guarded([&] { handled = handleKey(watched, key->key(), key->modifiers()); });
        // A key that handleKey took is swallowed here; any other key in the card field goes
        // through the checks below.
        if (handled || !done) return true;
        if (watched == m_cardEdit) {
            // Cut, copy and paste are refused in the card number field, so a number can only be
            // typed, read from a card or picked in the lookup.
            if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) ||
                key->matches(QKeySequence::Paste))
                return true;
            // With manual entry off, each printable key goes to the entry timer, and cardEntered
            // later asks that timer whether to accept the Enter.
            if (m_noManualEntry && !key->text().isEmpty() && key->text().at(0).isPrint()) m_entryTimer.keyTyped();
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TForm_thsp::handleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers)
{
    // Any modifier other than keypad lets the key pass unhandled, so Ctrl and Alt combinations
    // keep their usual meaning.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key) {
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_PageUp:
            m_linesGrid->view()->setFocus();
            return true;
        case Qt::Key_PageDown:
            confirm();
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
            m_code->setFocus();
            return true;
        case Qt::Key_F7:
            if (m_icCards) readIcCard();
            return true;
        case Qt::Key_F8:
            m_tabs->setCurrentIndex(m_tabs->currentIndex() == 0 ? 1 : 0);
            return true;
        case Qt::Key_Plus:
            // Only the keypad plus adds a line; a plus typed on the main keyboard goes into the
            // field.
            if (!(modifiers & Qt::KeypadModifier)) return false;
            addLine();
            return true;
        case Qt::Key_Down:
            // Down jumps from the code or quantity field to the gift list; elsewhere it moves as
            // usual.
            if (watched != m_code && watched != m_quantity) return false;
            m_tabs->setCurrentIndex(0);
            m_giftsGrid->view()->setFocus();
            return true;
        case Qt::Key_Delete:
            if (watched != m_linesGrid->view()) return false;
            deleteLine();
            return true;
        // Enter moves from code to quantity, from quantity to the gift list and from the gift list
        // back to quantity; in the card field it identifies the card.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched == m_cardEdit) {
                cardEntered();
                return true;
            }
            if (watched == m_giftsGrid->view()) {
                m_quantity->setFocus();
                m_quantity->selectAll();
                return true;
            }
            if (watched == m_code) {
                m_quantity->setFocus();
                m_quantity->selectAll();
                return true;
            }
            if (watched == m_quantity) {
                m_giftsGrid->view()->setFocus();
                return true;
            }
            return false;
        default:
            return false;
    }
}

// --- The card

void TForm_thsp::clearCard()
{
    // Resets the card to an empty context, and the verification goes with it.
    m_card = CardContext{};
    m_verified = false;
    m_mch->clear();
    m_lx->clear();
    m_ye->setText(QString::fromLatin1(kZero));
    m_dzye->setText(QString::fromLatin1(kZero));
    m_jf->setText(QStringLiteral("0"));
}

void TForm_thsp::cardEntered()
{
    const QString number = m_cardEdit->text().trimmed();
    // With manual entry off, the timer may refuse the Enter, and then nothing happens.
    if (m_noManualEntry && !m_entryTimer.acceptEnter(number.isEmpty())) return;
    if (number.isEmpty()) return;
    identifyNumber(number, true);
}

void TForm_thsp::identifyNumber(const QString& number, bool checkExists)
{
    // A typed number must exist in s_card. An IC card read skips this count and relies only on the
    // V_card_gl lookup below.
    if (checkExists && CountWhere(QStringLiteral("s_card"), QStringLiteral("bh=") + QuoteSql(number)) == 0) {
        m_cardEdit->setFocus();
        Refuse(UnknownCardText(number));
    }
    common::DataSet row;
    OpenQuery(QStringLiteral("select * from V_card_gl where bh=") + QuoteSql(number), row);
    if (row.isEmpty()) {
        clearCard();
        m_cardEdit->clear();
        Refuse(UnknownCardText(number));
    }
    // When CheckCard refuses the card, both the card and the field are cleared before the message.
    const CardRefusal refusal = CheckCard(CardContextFromRow(row));
    if (refusal != CardRefusal::None) {
        clearCard();
        m_cardEdit->clear();
        Refuse(CardRefusalText(refusal));
    }
    takeCard(row);
}

void TForm_thsp::lookupCard()
{
    // With manual entry off no lookup is offered, so Home does nothing.
    if (m_noManualEntry) return;
    // The current card is cleared before the lookup, so cancelling the lookup leaves no card
    // taken.
    clearCard();
    TForm_help lookup(this);
    lookup.setMode(kLookupCards);
    if (m_runModal(lookup) != QDialog::Accepted || lookup.rows().isEmpty()) return;
    // No end-date check on this path.
    if (lookup.rows().text(u"state").trimmed() != QStringLiteral("启用")) {
        m_cardEdit->clear();
        Refuse(QStringLiteral("该会员卡没有正常启用，不能兑换礼品！"));
    }
    takeCard(lookup.rows());
}

void TForm_thsp::readIcCard()
{
    const QString number = ReadIcCardNumber().trimmed();
    m_cardEdit->setText(number);
    // An empty read leaves the field empty and takes no card.
    if (!number.isEmpty()) identifyNumber(number, false);
}

void TForm_thsp::takeCard(const common::DataSet& row)
{
    // setText below fires textChanged, which clears m_verified again; that is why the flag is set
    // only after the number is shown.
    m_verified = false;
    m_card = CardContextFromRow(row);
    m_cardEdit->setText(m_card.bh);
    m_mch->setText(m_card.mch);
    m_lx->setText(m_card.type);
    m_ye->setText(m_card.ye.toString(2));
    m_dzye->setText(m_card.dzye.toString(2));
    m_jf->setText(m_card.jf.toPlainString());
    if (!m_verifyRequired) {
        m_verified = true;
    } else if (verify()) {
        m_verified = true;
    } else {
        // A cancelled check: the card is not taken.
        clearCard();
        m_cardEdit->clear();
        m_cardEdit->setFocus();
        common::Abandon();
    }
    // Reached only for a taken card, because a cancelled check abandons above.
    loadHistory();
    m_code->setFocus();
}

bool TForm_thsp::verify()
{
    // The fingerprint flag passed in is the card's own, unless cancelFingerprint has cleared it
    // for this card.
    return RunHolderCheck(m_card.zwflag, m_card.xxbh, m_card.bh, this, m_runModal).verified;
}

void TForm_thsp::cancelFingerprint()
{
    const QString refusal = FingerprintCancelRefusal(m_fingerprintUser->text(), m_fingerprintPassword->text());
    if (!refusal.isEmpty()) {
        // A wrong password puts the cursor back in the password field before the refusal.
        if (refusal == QStringLiteral("密码不对！")) m_fingerprintPassword->setFocus();
        Refuse(refusal);
    }
    // Only the card now taken loses the fingerprint requirement; clearCard or the next takeCard
    // brings back the card's own flag.
    m_card.zwflag = false;
    m_cancelFingerprint->setChecked(false);
}

void TForm_thsp::loadHistory()
{
    m_docLines.clear();
    m_position->clear();
    m_docIndex = -1;
    // Documents are listed in dh order and the last one is shown first. For example, with three
    // documents the label reads "3/3", and prior then shows "2/3".
    OpenQuery(QStringLiteral("select distinct dh from t_th_lp where cardbh=%1 order by dh").arg(QuoteSql(m_card.bh)),
              m_docs);
    if (!m_docs.isEmpty()) showDocument(m_docs.recordCount() - 1);
}

void TForm_thsp::showDocument(int index)
{
    // Indexes out of range are ignored, so callers need no bounds checks of their own.
    if (index < 0 || index >= m_docs.recordCount()) return;
    m_docIndex = index;
    m_docs.moveTo(index);
    m_position->setText(QStringLiteral("%1/%2").arg(index + 1).arg(m_docs.recordCount()));
    OpenQuery(QStringLiteral("select * from t_th_lp where dh=") + QuoteSql(m_docs.text(u"dh")), m_docLines);
}

void TForm_thsp::priorDocument()
{
    if (m_docIndex > 0) showDocument(m_docIndex - 1);
}

void TForm_thsp::nextDocument()
{
    // m_docIndex is -1 while no document is shown, so next does nothing then.
    if (m_docIndex >= 0 && m_docIndex + 1 < m_docs.recordCount()) showDocument(m_docIndex + 1);
}

// --- Lines

void TForm_thsp::searchGifts(const QString& text)
{
    OpenQuery(GiftsSql(m_goodsCatalogue, text), m_gifts);
}

void TForm_thsp::addLine()
{
    // Needs a selected gift; without one the call does nothing.
    if (m_gifts.isEmpty() || m_gifts.currentRow() < 0) return;
    const QString typed = m_quantity->text().trimmed();
    if (typed.isEmpty()) {
        m_quantity->setFocus();
        Refuse(QStringLiteral("数量不能为空"));
    }
    // A quantity that GiftQuantity rejects is refused, with the field selected for retyping.
    const auto quantity = GiftQuantity(typed);
    if (!quantity) {
        m_quantity->setFocus();
        m_quantity->selectAll();
        Refuse(QStringLiteral("数量不对！"));
    }
    // Written first; the list and its total then come from the server.
    ExecSql(AddGiftLineSql(Sysinfo().czy, Sysinfo().gsbh, m_cardEdit->text().trimmed(), m_gifts.text(u"bh"),
                           m_gifts.text(u"mch"), m_gifts.money(u"jf"), *quantity));
    loadLines();
    // The last row is selected after the reload.
    m_lines.moveTo(m_lines.recordCount() - 1);
    // Clearing the code fires textChanged, which reruns the gift search with empty text.
    m_code->clear();
    m_quantity->setText(QStringLiteral("1"));
}

void TForm_thsp::deleteLine()
{
    if (m_lines.isEmpty() || m_lines.currentRow() < 0) return;
    const qint64 id = m_lines.value(u"id").toLongLong();
    // Only a line belonging to this operator with that id is deleted. If DeleteFrom fails, the
    // action ends and the list is not reloaded.
    if (!DeleteFrom(QStringLiteral("t_th_lp_tmp where czy=%1 and id=%2").arg(QuoteSql(Sysinfo().czy)).arg(id),
                    QStringLiteral("删除：") + m_lines.text(u"mch") + QStringLiteral("失败")))
        common::Abandon();
    loadLines();
}

void TForm_thsp::voidLines()
{
    // Voids the operator's lines on the server and then drops the card too, so the next exchange
    // starts from an empty window.
    ExecSql(VoidGiftLinesSql(Sysinfo().czy));
    clearCard();
    m_cardEdit->clear();
    loadLines();
    m_cardEdit->setFocus();
}

void TForm_thsp::confirm()
{
    // The total is recounted from the lines on screen just before the checks.
    m_total = GiftTotal(m_lines);
    // The checks run in this order: enough points, then a taken card, then the holder's
    // verification.
    if (m_card.jf < m_total) Refuse(QString::fromUtf8(kPointsShort));
    if (m_cardEdit->text().trimmed().isEmpty() || !m_card.identified()) {
        m_cardEdit->setFocus();
        Refuse(QString::fromUtf8(kEnterCard));
    }
    // If the number was edited after the card was taken, the flag is clear and the holder is
    // checked again; a cancelled check ends the action.
    if (!m_verified) {
        InfoBox(QString::fromUtf8(kExchangeNotVerified));
        if (!verify()) common::Abandon();
        m_verified = true;
    }
    ExchangeArgs a;
    a.gsbh = Sysinfo().gsbh;
    a.cardbh = m_card.bh;
    a.czy = Sysinfo().czy;
    a.total = m_total;
    a.hybh = m_card.xxbh;
    a.hyzjm = m_card.hyzjm;
    a.cardzjm = m_card.cardzjm;
    a.stock = m_goodsCatalogue;
    common::DataSet answer;
    OpenQuery(ExchangeSql(a), answer);
    const QString dh = answer.text(u"result").trimmed();
    // The answer's "result" holds the new document number; empty or "0" means the exchange failed.
    if (dh.isEmpty() || dh == QLatin1String("0")) Refuse(QString::fromUtf8(kExchangeFailed));
    // The new document's lines are loaded into the record grid, and that tab is brought to the
    // front.
    OpenQuery(QStringLiteral("select * from t_th_lp where dh=") + QuoteSql(dh), m_docLines);
    m_tabs->setCurrentIndex(1);
    // The card is cleared before the message, so the window is ready for the next member.
    clearCard();
    InfoBox(QString::fromUtf8(kExchangeSaved));
    m_cardEdit->clear();
    loadLines();
    m_cardEdit->setFocus();
}

QDialog* CreateGiftExchangeWindow(QWidget* parent)
{
    return new TForm_thsp(parent);
}

}  // namespace client
