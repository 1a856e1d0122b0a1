/*
 * Builds and runs the frameless window in which the checkout picks how one goods line of a card is
 * paid. load() reads the wallet-discount parameter, the card's wallet balance and its
 * limited-count and limited-time holdings for the goods, enables only the choices the card can use
 * and ticks the first usable one. save() checks the typed quantity against the chosen kind and, on
 * acceptance, leaves the kind and quantity for the caller to read. Esc rejects, PgDn saves from
 * any child widget, and the first showing runs load() if the caller has not.
 */
#include "client/packages/tform_spxs_xzh.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#include "client/core/captionbar.h"
#include "client/core/inputhelpers.h"
#include "client/core/okcanceldialog.h"
#include "client/core/params.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/packagerules.h"
#include "common/quoting.h"

namespace client {
namespace {

constexpr int kWalletDiscountParam = 26;

QLineEdit* shownValue(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// The server's time answered with a query, or this computer's when it is unreadable.
QDateTime serverTime(const common::DataSet& rows)
{
    // The answering query must return a dqrq column; when its text does not parse, the local clock
    // is used, so the usability checks always get a time.
    const auto t = common::ParseDateTimeText(rows.text(u"dqrq"));
    return t ? *t : QDateTime::currentDateTime();
}

}  // namespace

TForm_spxs_xzh::TForm_spxs_xzh(const PaymentKindInput& input, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_input(input)
{
    setObjectName(QStringLiteral("TForm_spxs_xzh"));
    setWindowTitle(QStringLiteral("限时商品---限次商品-电子钱包"));
    auto* caption = new CaptionBar(this);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("消费数量："), this), 0, 0, Qt::AlignRight);
    // Starts at the quantity the checkout passed; the validator lets through digits only, at most
    // nine, so no sign or decimal point can be typed, but an empty text can, and save() refuses
    // both empty and zero.
    m_quantityEdit = new QLineEdit(QString::number(input.quantity), this);
    m_quantityEdit->setObjectName(QStringLiteral("sl_Edit"));
    m_quantityEdit->setMaxLength(9);
    m_quantityEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_quantityEdit));
    fields->addWidget(m_quantityEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("金额："), this), 0, 2, Qt::AlignRight);
    m_amount = shownValue(this, "je_Edit");
    fields->addWidget(m_amount, 0, 3);

    auto* held = new QGroupBox(QStringLiteral("卡余额"), this);
    auto* heldLayout = new QGridLayout(held);
    m_walletShown = shownValue(held, "y_dzje_Edit");
    m_timeShown = shownValue(held, "y_jsk_Edit");
    m_countShown = shownValue(held, "y_jck_Edit");
    heldLayout->addWidget(new QLabel(QStringLiteral("电子钱包："), held), 0, 0, Qt::AlignRight);
    heldLayout->addWidget(m_walletShown, 0, 1);
    heldLayout->addWidget(new QLabel(QStringLiteral("限 时 卡："), held), 1, 0, Qt::AlignRight);
    heldLayout->addWidget(m_timeShown, 1, 1);
    heldLayout->addWidget(new QLabel(QStringLiteral("计 次 卡："), held), 2, 0, Qt::AlignRight);
    heldLayout->addWidget(m_countShown, 2, 1);

    auto* choice = new QGroupBox(QStringLiteral("付款选择"), this);
    auto* choiceLayout = new QVBoxLayout(choice);
    m_wallet = new QRadioButton(QStringLiteral("电子钱包"), choice);
    m_wallet->setObjectName(QStringLiteral("dzje_rb"));
    m_time = new QRadioButton(QStringLiteral("限 时 卡"), choice);
    m_time->setObjectName(QStringLiteral("xsk_rb"));
    m_count = new QRadioButton(QStringLiteral("计 次 卡"), choice);
    m_count->setObjectName(QStringLiteral("jck_rb"));
    for (QRadioButton* b : {m_wallet, m_time, m_count}) choiceLayout->addWidget(b);

    auto* groups = new QHBoxLayout;
    groups->addWidget(held, 1);
    groups->addWidget(choice);

    const SaveCancelButtons buttons = MakeSaveCancelButtons(this, QStringLiteral("保存(PgDn)"));
    m_save = buttons.save;
    m_cancel = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 8);
    layout->addWidget(caption);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    body->addLayout(fields);
    body->addLayout(groups);
    body->addLayout(buttons.row);
    layout->addLayout(body, 1);

    // The shown amount follows the typed quantity, but quantityChanged recomputes it only while
    // the wallet is the ticked choice.
    connect(m_quantityEdit, &QLineEdit::textChanged, this, &TForm_spxs_xzh::quantityChanged);
    connect(m_save, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallEnterToNext(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

QString TForm_spxs_xzh::amountText() const
{
    return m_amount->text();
}

common::Money TForm_spxs_xzh::walletAmount(common::Money quantity) const
{
    // With the discount parameter set the amount is quantity × price × factor, otherwise quantity
    // × price; e.g. quantity 3, price 20.00 and factor 0.8 give 48.00 with it and 60.00 without.
    return m_walletDiscount ? quantity * m_input.price * m_input.factor : quantity * m_input.price;
}

void TForm_spxs_xzh::load()
{
    // Set first, so that showEvent does not run load() again even when this load abandons partway.
    m_loaded = true;
    const QString card = common::QuoteSql(m_input.card);
    const QString goods = common::QuoteSql(m_input.goods);
    m_walletDiscount = ParamFlag(kWalletDiscountParam);

    // The wallet pays when it holds money and this goods is one it may pay.
    common::DataSet rows;
    OpenQuery(QStringLiteral("select dzye from s_card where bh=%1").arg(card), rows);
    m_walletBalance = rows.money(u"dzye");
    m_walletShown->setText(m_walletBalance.toString(2));
    // The wallet is offered only when its balance is above zero and the card has a t_dzqb_sp row
    // for this goods; a zero balance disables it even when that row exists.
    bool walletUsable = m_walletBalance > common::Money(0);
    OpenQuery(QStringLiteral("SELECT * FROM t_dzqb_sp where bh=%1 and spbh=%2").arg(card, goods), rows);
    if (rows.isEmpty()) walletUsable = false;
    m_wallet->setEnabled(walletUsable);

    // The same DataSet takes each query's result in turn; getdate() supplies the server's time for
    // the usability rule.
    OpenQuery(QStringLiteral("select sl,endrq,getdate() as dqrq from t_spxc where bh=%1 and spbh=%2 and sl>0")
                  .arg(card, goods),
              rows);
    // Offered and shown only when a row with a positive count exists and CountPackageUsable
    // accepts its count and end date at server time; otherwise the shown count is 0.
    const bool countUsable =
        !rows.isEmpty() && common::CountPackageUsable(rows.money(u"sl"), rows.text(u"endrq"), serverTime(rows));
    m_countShown->setText(countUsable ? rows.money(u"sl").toPlainString() : QStringLiteral("0"));
    m_count->setEnabled(countUsable);

    OpenQuery(
        QStringLiteral("select je,endrq,vm_xs_ysl(endrq) as ysl,getdate() as dqrq from t_spxs where bh=%1 and spbh=%2")
            .arg(card, goods),
        rows);
    // The time entitlement needs a row accepted by TimePackageUsable, and is offered only when its
    // je text is also non-empty; when it is not current the shown value is 0.
    const bool timeCurrent = !rows.isEmpty() && common::TimePackageUsable(rows.text(u"endrq"), serverTime(rows));
    m_timeShown->setText(timeCurrent ? rows.text(u"je") : QStringLiteral("0"));
    m_time->setEnabled(timeCurrent && !rows.text(u"je").isEmpty());

    // The starting amount is quantity × factor × price; e.g. quantity 2, factor 1 and price 15
    // show 30.00.
    m_amount->setText((common::Money(m_input.quantity) * m_input.factor * m_input.price).toString(2));
    // Ticks the first enabled choice in the order count, time, wallet; when none is enabled
    // nothing is ticked and save() reports kind 0.
    for (QRadioButton* b : {m_count, m_time, m_wallet}) {
        if (!b->isEnabled()) continue;
        b->setChecked(true);
        break;
    }
}

void TForm_spxs_xzh::quantityChanged()
{
    if (!m_wallet->isChecked() || m_quantityEdit->text().isEmpty()) return;
    const auto quantity = common::Money::parse(m_quantityEdit->text());
    if (quantity) m_amount->setText(walletAmount(*quantity).toString(2));
}

void TForm_spxs_xzh::save()
{
    if (m_quantityEdit->text().trimmed().isEmpty()) {
        m_quantityEdit->setFocus();
        common::AbandonWith(QStringLiteral("消费数量不能为空！"));
    }
    bool ok = false;
    const int quantity = m_quantityEdit->text().trimmed().toInt(&ok);
    if (!ok || quantity <= 0) {
        m_quantityEdit->setFocus();
        common::AbandonWith(QStringLiteral("消费数量必须大于0！"));
    }
    int kind = kLineNormal;
    // Each branch needs its choice both ticked and enabled; when none matches, the line stays
    // normal and is accepted without further check.
    if (m_wallet->isChecked() && m_wallet->isEnabled()) {
        // Recomputed from the checked quantity and compared with the balance read by load(); e.g.
        // a balance of 50.00 refuses 3 × 20.00 = 60.00.
        const common::Money amount = walletAmount(common::Money(quantity));
        m_amount->setText(amount.toString(2));
        if (amount > m_walletBalance) common::AbandonWith(QStringLiteral("电子钱包金额不足！"));
        kind = kLineWallet;
    } else if (m_time->isChecked() && m_time->isEnabled()) {
        if (m_timeShown->text() == QLatin1String("0")) common::AbandonWith(QStringLiteral("限时卡不能用！"));
        kind = kLineTime;
    } else if (m_count->isChecked() && m_count->isEnabled()) {
        // The remaining count is read back from the shown text, which is 0 when the package is not
        // usable; e.g. with 5 left a quantity of 6 is refused.
        if (common::Money(quantity) > common::Money::parseOrZero(m_countShown->text())) {
            m_quantityEdit->setFocus();
            common::AbandonWith(QStringLiteral("计次卡数量不足！"));
        }
        kind = kLineCount;
    }
    // The outputs change only on acceptance, so a refused save leaves the earlier kind and
    // quantity.
    m_kind = kind;
    m_quantity = quantity;
    accept();
}

void TForm_spxs_xzh::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center() - QPoint(0, 26));
    // Loads on the first showing only if the caller has not; when the guarded load does not
    // complete, the window is rejected.
    if (!m_loaded && !common::Guarded([this] { load(); })) reject();
    m_quantityEdit->setFocus();
    m_quantityEdit->selectAll();
}

void TForm_spxs_xzh::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) return reject();
    if (event->key() == Qt::Key_PageDown) return void(common::Guarded([this] { save(); }));
    QDialog::keyPressEvent(event);
}

bool TForm_spxs_xzh::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on every child, so PgDn saves wherever the focus is; returning true stops
    // the key here, so one press saves only once.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_PageDown) {
        common::Guarded([this] { save(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace client
