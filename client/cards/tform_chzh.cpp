/*
 * Records one recharge of a card as a t_chzh row inserted from the line edits of the chzh_Panel
 * widget. The constructor fills the visible fields and hidden ones for member, codes, company,
 * operator and batch flag. It derives the conversion ratio from parameters, and in batch-card mode
 * fixes the amount to the card's preset balance. Typing an amount recomputes the converted amount.
 * save runs once per dialog: it checks the amounts, writes them back in checked form with a
 * timestamp and inserts the row. It then reads the new balance for the IC card and prints or
 * previews a slip before accepting.
 */
#include "client/cards/tform_chzh.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "client/cards/rechargerules.h"
#include "client/core/formbinding.h"
#include "client/core/iccard.h"
#include "client/core/inputhelpers.h"
#include "client/core/params.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/voucherprint.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

constexpr BindProfile kProfile = BindProfile::Coded;

}  // namespace

TForm_chzh::TForm_chzh(const RechargeCard& card, RechargeMode mode, QWidget* parent)
    : OkCancelDialog(parent), m_card(card), m_mode(mode)
{
    setObjectName(QStringLiteral("Form_chzh"));
    setWindowTitle(QStringLiteral("会员卡充值"));

    // The recharge row is inserted from the fields of this panel; display-only controls live
    // outside it.
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("chzh_Panel"));
    auto* grid = new QGridLayout(m_form);
    // Each edit is named <column>_Edit; with an empty caption it is hidden and not placed in the
    // grid, so its row argument goes unused.
    auto addEdit = [&](const char* column, const QString& caption, int row) {
        auto* edit = new QLineEdit(m_form);
        edit->setObjectName(QString::fromLatin1(column) + QStringLiteral("_Edit"));
        if (!caption.isEmpty()) {
            auto* label = new QLabel(caption, m_form);
            label->setObjectName(QString::fromLatin1(column) + QStringLiteral("_Label"));
            grid->addWidget(label, row, 0);
            grid->addWidget(edit, row, 1);
        } else {
            edit->hide();
        }
        return edit;
    };
    m_bh = addEdit("bh", QStringLiteral("会员卡号："), 0);
    m_bh->setReadOnly(true);
    auto* yeLabel = new QLabel(QStringLiteral("卡 余 额："), m_form);
    m_ye = new QLabel(m_form);
    m_ye->setObjectName(QStringLiteral("kye_Value"));
    m_ye->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(yeLabel, 1, 0);
    grid->addWidget(m_ye, 1, 1);
    m_je = addEdit("je", QStringLiteral("充值金额："), 2);
    // Nine characters at most for the amount, as for the converted amount below.
    m_je->setMaxLength(9);
    NumberKeyFilter::install(m_je, kUnsignedDecimalKeys);
    auto* fkfshLabel = new QLabel(QStringLiteral("付款方式："), m_form);
    fkfshLabel->setObjectName(QStringLiteral("fkfsh_Label"));
    m_fkfsh = new QComboBox(m_form);
    m_fkfsh->setObjectName(QStringLiteral("fkfsh_ComboBox"));
    m_fkfsh->addItems({QStringLiteral("现金"), QStringLiteral("银行刷卡"), QStringLiteral("退货充值")});
    grid->addWidget(fkfshLabel, 3, 0);
    grid->addWidget(m_fkfsh, 3, 1);
    m_zhdje = addEdit("zhdje", QStringLiteral("折对金额："), 4);
    m_zhdje->setMaxLength(9);
    NumberKeyFilter::install(m_zhdje, kUnsignedDecimalKeys);
    m_bl = addEdit("bl", QStringLiteral("折对比例："), 5);
    // Read-only: the constructor alone sets the ratio shown here.
    m_bl->setReadOnly(true);
    // Set by the window, never typed.
    QLineEdit* xxbh = addEdit("xxbh", QString(), 0);
    QLineEdit* cardzjm = addEdit("cardzjm", QString(), 0);
    QLineEdit* hyzjm = addEdit("hyzjm", QString(), 0);
    QLineEdit* gsbh = addEdit("gsbh", QString(), 0);
    QLineEdit* czy = addEdit("czy", QString(), 0);
    QLineEdit* plflag = addEdit("plflag", QString(), 0);
    m_rq = addEdit("rq", QString(), 0);

    // Print and preview sit in the button row, outside m_form.
    m_print = new QCheckBox(QStringLiteral("打印"), this);
    m_print->setObjectName(QStringLiteral("dyCheckBox"));
    m_preview = new QCheckBox(QStringLiteral("预览"), this);
    m_preview->setObjectName(QStringLiteral("ylCheckBox"));
    QHBoxLayout* buttons = buttonRow();
    buttons->insertWidget(0, m_print);
    buttons->insertWidget(1, m_preview);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form);
    layout->addLayout(buttons);

    // Every line edit of the panel, hidden ones included, gets the filter.
    for (QLineEdit* e : m_form->findChildren<QLineEdit*>()) e->installEventFilter(common::QuoteRefusal::instance());
    InstallEnterToNext(this);
    connect(m_je, &QLineEdit::textChanged, this, [this] { amountChanged(); });

    m_bh->setText(m_card.bh.trimmed());
    const auto balance = common::Money::parse(m_card.ye);
    // A balance that does not parse is shown as given.
    m_ye->setText(balance ? balance->toString(2) : m_card.ye);
    xxbh->setText(m_card.xxbh);
    cardzjm->setText(m_card.cardzjm);
    hyzjm->setText(m_card.hyzjm);
    gsbh->setText(Sysinfo().gsbh);
    czy->setText(Sysinfo().czy);
    // The batch flag is 2 for a batch card and 0 otherwise.
    plflag->setText(m_mode == RechargeMode::BatchCard ? QStringLiteral("2") : QStringLiteral("0"));
    // The ratio: parameter 17 while conversion (parameter 16) is on, else 1.
    common::Guarded([this] { m_ratio = RechargeRatio(ParamFlag(16), ParamText(17)); });
    m_bl->setText(m_ratio.toPlainString());
    if (m_mode == RechargeMode::BatchCard) {
        // The payment of the card's preset balance: that amount, not another.
        m_je->setText(balance ? balance->toPlainString() : m_card.ye.trimmed());
        m_je->setReadOnly(true);
    }
}

void TForm_chzh::amountChanged()
{
    // When no converted text comes back, the converted field keeps what it had.
    if (const auto converted = ConvertedAmountText(m_je->text(), m_ratio)) m_zhdje->setText(*converted);
}

void TForm_chzh::save()
{
    if (m_saved) return;  // one recharge per dialog
    RechargeAmounts amounts;
    if (const auto refusal =
            CheckRecharge({m_je->text(), m_zhdje->text(), m_print->isChecked(), m_preview->isChecked()}, &amounts))
        Refuse(this, *refusal);
    {
        // The row gets the amounts as checked, never the text as typed.
        const QSignalBlocker block(m_je);
        // Blocking textChanged keeps amountChanged from recomputing the converted field; the next
        // line sets that field from the checked values instead.
        m_je->setText(amounts.amount.toPlainString());
    }
    m_zhdje->setText(amounts.converted.toPlainString());
    // The hidden rq field carries the time of saving into the row.
    m_rq->setText(RecordTime(QDateTime::currentDateTime()));
    InsertFromForm(QStringLiteral("t_chzh"), m_form, kProfile);
    // Set right after the insert and before the card write and slip, so a second save returns at
    // once.
    m_saved = true;
    m_amount = amounts.amount;
    m_converted = amounts.converted;
    // The recharge is recorded: a failing card write or slip after it is shown, and the dialog
    // still closes as saved, so that nobody records the same recharge twice.
    common::Guarded([this] { writeCard(); });
    common::Guarded([this] { printSlip(); });
    accept();
}

void TForm_chzh::writeCard()
{
    common::DataSet row;
    OpenQuery(QStringLiteral("select ye from s_card where bh=") + common::QuoteSql(m_card.bh.trimmed()), row);
    // m_balanceAfter holds the balance as read after the insert.
    m_balanceAfter = row.text(u"ye");
    // The card gets the balance the database holds now, whatever else happened to the card
    // since this dialog was opened.
    if (IcCardManagementOn()) WriteIcCard(m_card.bh, m_balanceAfter);
}

void TForm_chzh::printSlip()
{
    const bool preview = m_preview->isChecked();
    // With neither box ticked, no slip is made.
    if (!preview && !m_print->isChecked()) return;
    const VoucherTexts slip = RechargeSlip(
        {m_card.bh.trimmed(), Sysinfo().czymch, m_fkfsh->currentText(), Sysinfo().gsbh, m_amount, m_converted, m_ratio},
        preview);
    // The preview choice goes both to RechargeSlip and to PrintVoucher.
    PrintVoucher(slip.values, slip.labels, preview, this);
}

}  // namespace client
