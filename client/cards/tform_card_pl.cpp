/*
 * Issues a batch of numbered cards through one server call. The constructor builds the fields:
 * prefix and suffix, a skip list with tail or anywhere skipping, start and end numbers, and a
 * preset amount. It also adds a card type loaded from s_card_type, a salesperson picked through
 * the staff lookup, and an active box that shows the payment row. input() gathers the widgets into
 * a BatchIssueInput. save validates it, builds the number list and refuses when any number already
 * exists. It then calls the server, fills the progress bar and keeps the count issued.
 */
#include "client/cards/tform_card_pl.h"

#include <QCheckBox>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <algorithm>

#include "client/core/bindwidgets.h"
#include "client/core/iccard.h"
#include "client/core/inputhelpers.h"
#include "client/core/lookupwindow.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"

namespace client {

namespace {

// The validator is parented to the edit, so it goes with it; the default pattern accepts only
// digits, and also empty text.
void DigitsOnly(QLineEdit* edit, const QString& pattern = QStringLiteral("[0-9]*"))
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
}

}  // namespace

TForm_card_pl::TForm_card_pl(QWidget* parent)
    : CardServiceDialog(QStringLiteral("Form_card_pl"), QStringLiteral("批量发卡"), parent)
{
    m_prefix = addField(QStringLiteral("qdf_Edit"), QStringLiteral("前 导 符："));
    m_suffix = addField(QStringLiteral("hdf_Edit"), QStringLiteral("后 导 符："));
    m_skip = new QCheckBox(QStringLiteral("跳  号"), this);
    m_skip->setObjectName(QStringLiteral("th_CheckBox"));
    m_skipList = new QLineEdit(this);
    m_skipList->setObjectName(QStringLiteral("th_Edit"));
    // The skip list takes digits and commas only, so several groups can be listed.
    DigitsOnly(m_skipList, QStringLiteral("[0-9,]*"));
    auto* skipRow = new QWidget(this);
    auto* skipLayout = new QHBoxLayout(skipRow);
    skipLayout->setContentsMargins(0, 0, 0, 0);
    m_tail = new QRadioButton(QStringLiteral("尾号跳号"), skipRow);
    m_tail->setObjectName(QStringLiteral("wh_RadioButton"));
    m_anywhere = new QRadioButton(QStringLiteral("跳    号"), skipRow);
    m_anywhere->setObjectName(QStringLiteral("th_RadioButton"));
    m_anywhere->setChecked(true);
    skipLayout->addWidget(m_skipList, 1);
    skipLayout->addWidget(m_tail);
    skipLayout->addWidget(m_anywhere);
    addRow(QString(), m_skip);
    addRow(QString(), skipRow);
    m_start = addField(QStringLiteral("qsbh_Edit"), QStringLiteral("起始卡号："));
    m_end = addField(QStringLiteral("zzbh_Edit"), QStringLiteral("终止卡号："));
    for (QLineEdit* e : {m_start, m_end}) {
        DigitsOnly(e);
        // Eighteen digits keep the numbers below the qint64 limit for the toLongLong subtraction
        // in save: 999999999999999999 is under 9223372036854775807.
        e->setMaxLength(18);
    }
    m_amount = addField(QStringLiteral("je_Edit"), QStringLiteral("充值金额："));
    m_amount->setText(QStringLiteral("0"));
    NumberKeyFilter::install(m_amount, kUnsignedDecimalKeys);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("type_ComboBox"));
    addRow(QStringLiteral("卡 类 型："), m_type);
    m_salesperson = new ButtonEdit(this);
    m_salesperson->setObjectName(QStringLiteral("xsy_ButtonEdit"));
    // Read-only, so the text comes only from the lookup or setSalesperson, as code-name; input()
    // keeps the part before the dash.
    m_salesperson->setReadOnly(true);
    addRow(QStringLiteral("业 务 员："), m_salesperson);
    connect(m_salesperson, &ButtonEdit::buttonClicked, this, common::Guard([this] { chooseSalesperson(); }));
    m_active = new QCheckBox(QStringLiteral("启   用："), this);
    m_active->setObjectName(QStringLiteral("qy_CheckBox"));
    addRow(QString(), m_active);
    m_paymentRow = new QWidget(this);
    auto* payment = new QGridLayout(m_paymentRow);
    payment->setContentsMargins(0, 0, 0, 0);
    m_payment = new QComboBox(m_paymentRow);
    m_payment->setObjectName(QStringLiteral("fkfsh_ComboBox"));
    m_payment->addItems({QStringLiteral("现金"), QStringLiteral("银行刷卡")});
    // No method is preselected, so currentText stays empty until one is picked.
    m_payment->setCurrentIndex(-1);
    m_received = new QLineEdit(m_paymentRow);
    m_received->setObjectName(QStringLiteral("sjje_Edit"));
    m_received->setText(QStringLiteral("0"));
    NumberKeyFilter::install(m_received, kUnsignedDecimalKeys);
    payment->addWidget(new QLabel(QStringLiteral("付款方式："), m_paymentRow), 0, 0);
    payment->addWidget(m_payment, 0, 1);
    payment->addWidget(new QLabel(QStringLiteral("实收金额："), m_paymentRow), 1, 0);
    payment->addWidget(m_received, 1, 1);
    addRow(QString(), m_paymentRow);
    connect(m_active, &QCheckBox::toggled, this, [this] { showPayment(); });
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("jd_ProgressBar"));
    m_progress->setValue(0);
    addRow(QStringLiteral("进度："), m_progress);
    finishLayout();
    // toggled fires only on a change, so this call hides the payment row while the box starts
    // unticked.
    showPayment();
    common::Guarded([this] { loadTypes(); });
}

void TForm_card_pl::loadTypes()
{
    common::DataSet types;
    OpenQuery(QStringLiteral("select mch  from s_card_type"), types);
    for (int r = 0; r < types.recordCount(); ++r) m_type->addItem(types.text(r, 0).trimmed());
    // No type is preselected, so input() passes empty text until one is picked.
    m_type->setCurrentIndex(-1);
}

void TForm_card_pl::showPayment()
{
    m_paymentRow->setVisible(m_active->isChecked());
}

void TForm_card_pl::setSalesperson(const QString& code, const QString& name)
{
    m_salesperson->setText(code.trimmed() + QLatin1Char('-') + name.trimmed());
}

void TForm_card_pl::chooseSalesperson()
{
    TForm_help help(this);
    help.setMode(kLookupStaff);
    // A cancelled lookup, or one whose rows report recNo 0, leaves the salesperson as it was.
    if (help.exec() != QDialog::Accepted || help.rows().recNo() == 0) return;
    setSalesperson(help.rows().text(u"bh"), help.rows().text(u"mch"));
}

BatchIssueInput TForm_card_pl::input() const
{
    BatchIssueInput in;
    // The skip list counts only while the box is ticked; otherwise an empty string goes in, and
    // skipTicked is passed separately as well.
    in.numbering = {m_prefix->text(),
                    m_suffix->text(),
                    m_start->text(),
                    m_end->text(),
                    m_skip->isChecked() ? m_skipList->text() : QString(),
                    m_tail->isChecked()};
    in.skipTicked = m_skip->isChecked();
    in.amount = m_amount->text();
    in.type = m_type->currentText();
    in.salesperson = CodeBeforeDash(m_salesperson->text());
    in.active = m_active->isChecked();
    in.paymentMethod = m_payment->currentText();
    in.received = m_received->text();
    return in;
}

void TForm_card_pl::save()
{
    // With IC card management on, the operator must confirm first; Cancel leaves without issuing.
    if (IcCardManagementOn() &&
        !common::Dialogs::askOkCancel(QStringLiteral("IC卡不能批量发卡，请确定是否发卡"), QStringLiteral("提示")))
        return;
    const BatchIssueInput in = input();
    common::Money amount, received;
    // CheckBatchIssue also fills amount and received with the parsed values.
    if (const auto refusal = CheckBatchIssue(in, &amount, &received)) Refuse(this, *refusal);
    const QStringList numbers = common::BatchCardNumbers(in.numbering);
    if (numbers.isEmpty()) Refuse(this, {QStringLiteral("没有可发的卡号！"), m_start->objectName()});
    // The whole batch or nothing: a number that exists refuses it, named before asking the server.
    common::DataSet existing;
    OpenQuery(ExistingBatchNumbersSql(numbers), existing);
    const QSet<QString> wanted(numbers.cbegin(), numbers.cend());
    // Only rows whose number belongs to this batch refuse it, and the first one found is named in
    // the message.
    for (int r = 0; r < existing.recordCount(); ++r) {
        const QString bh = existing.text(r, 0);
        if (wanted.contains(bh))
            Refuse(this, {QStringLiteral("卡号") + bh + QStringLiteral("已经存在！"), m_start->objectName()});
    }
    // The span counts from the raw start and end digits: 1000 to 1099 gives 99. An end not above
    // the start still gives a range of 0 to 1, so the bar has a span. The bar jumps to its maximum
    // only once the call returns.
    const qint64 span = in.numbering.end.trimmed().toLongLong() - in.numbering.start.trimmed().toLongLong();
    m_progress->setRange(0, int(std::max<qint64>(span, 1)));
    m_progress->setValue(0);
    common::DataSet answer;
    OpenQuery(BatchIssueCall(in, amount, received, Sysinfo().gsbh, Sysinfo().czy), answer);
    // ProcedureSucceeded decides from the answer set; a failure refuses with no field named.
    if (!ProcedureSucceeded(answer)) Refuse(this, {QStringLiteral("批量发卡失败，稍后再操作"), {}});
    m_progress->setValue(m_progress->maximum());
    // toInt gives 0 for a result that is not a number; issued() reports this value.
    m_issued = answer.text(u"result").trimmed().toInt();
    succeed();
}

}  // namespace client
