/*
 * Adapts the checkout window to the quick channel: the constructor relabels the item and amount
 * fields and hides the remark, the catalogue columns and the count, limited-time and wallet
 * payments, and the overrides take over the item list, line entry, the signed bill, F6 and the
 * introducer field. Each line is written through the base class's storeLine, after which the item
 * name is added and its use counted. Every failed check goes through Refuse, so nothing after it
 * runs.
 */
#include "client/checkout/tform_xfjzh_td.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "client/checkout/quickitems.h"
#include "client/checkout/settlement.h"
#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/pinyin.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dialogs.h"
#include "client/core/passwordcheck.h"
#include "common/quoting.h"

namespace client {

using common::Money;

namespace {

// Declared never to return: the message is shown, then common::Abandon ends the caller's handler
// with the focus where the caller just put it.
[[noreturn]] void Refuse(const QString& text)
{
    InfoBox(text);
    common::Abandon();
}

QString NameAfterDash(const QString& text)
{
    // Only the first dash splits: "01-张三" gives "张三", "01-A-B" gives "A-B", and a text without a
    // dash gives an empty name.
    const int dash = text.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : text.mid(dash + 1);
}

}  // namespace

TForm_xfjzh_td::TForm_xfjzh_td(QWidget* parent) : TForm_xfjzh(kQuickChannelWindow, parent)
{
    setObjectName(QStringLiteral("TForm_xfjzh_td"));
    setWindowTitle(QString::fromUtf8(kCaption));
    // The item field, its amount, the salesperson and the employee; no remark.
    for (QLabel* caption : findChildren<QLabel*>()) {
        if (caption->buddy() == m_goodsCode) caption->setText(QStringLiteral("消费项目："));
        if (caption->buddy() == m_quantity) caption->setText(QStringLiteral("金    额："));
    }
    // The amount is typed into the base window's quantity field; renaming it makes lookups by
    // object name find it as je_edit.
    m_quantity->setObjectName(QStringLiteral("je_edit"));
    m_goodsCode->setMaxLength(50);
    hideField(m_remark);
    m_goodsGrid->setFieldHidden(QStringLiteral("bh"), true);
    m_goodsGrid->setFieldHidden(QStringLiteral("dj"), true);
    // Lines added here carry quantity and rate 1 and no unit, so these columns are hidden; the
    // reprint grid ends up hiding the same five plus bzh and sums je instead.
    for (const char* field : {"bh", "dw", "dj", "sl", "zhl"}) {
        m_linesGrid->setFieldHidden(QString::fromLatin1(field), true);
        if (QLatin1String(field) != QLatin1String("sl"))
            m_reprintLinesGrid->setFieldHidden(QString::fromLatin1(field), true);
    }
    m_reprintLinesGrid->setFieldHidden(QStringLiteral("sl"), true);
    m_reprintLinesGrid->setFieldHidden(QStringLiteral("bzh"), true);
    m_reprintLinesGrid->setFooterSum(QStringLiteral("je"));
    m_linesGrid->setFooterText(QStringLiteral("mch"), QStringLiteral("   合计"));
    // Only "删除" on the lines; no count, limited-time or wallet payments.
    m_priceAction->setVisible(false);
    m_discountAction->setVisible(false);
    for (QLineEdit* field : {m_count, m_time, m_wallet}) hideField(field);
}

QString TForm_xfjzh_td::goodsSql(const QString& text) const
{
    return QuickItemsSql(text);
}

void TForm_xfjzh_td::goodsChosen()
{
    // Without a current row nothing changes; locating by the chosen name leaves that row current,
    // which addLine prefers over the typed text.
    if (m_goods.isEmpty() || m_goods.currentRow() < 0) return;
    const QString name = m_goods.text(u"mch");
    m_goodsCode->setText(name);
    m_goods.locate(QStringLiteral("mch"), name);
    m_goodsCode->setFocus();
}

void TForm_xfjzh_td::addLine()
{
    if (m_goodsCode->text().trimmed().isEmpty()) {
        m_goodsCode->setFocus();
        Refuse(QString::fromUtf8(kItemEmpty));
    }
    // An amount text that QuickAmount does not accept gives no value, and the line is refused with
    // the focus on the amount field.
    const auto amount = QuickAmount(m_quantity->text());
    if (!amount) {
        m_quantity->setFocus();
        Refuse(QString::fromUtf8(kAmountWrong));
    }
    NewSaleLine line;
    line.kind = LineKind::Normal;
    // The current (most-used) match of the list, else the typed name.
    line.mch = !m_goods.isEmpty() && m_goods.currentRow() >= 0 ? m_goods.text(u"mch").trimmed()
                                                               : m_goodsCode->text().trimmed();
    // One unit at the typed amount with rate 1, so je is whatever LineAmount gives for dj×1×1
    // under the line rounding mode.
    line.sl = 1;
    line.dj = *amount;
    line.zhl = 1;
    line.je = LineAmount(line.dj, 1, 1, m_rounding.lineMode());
    // The combo boxes show "code-name": the salesperson keeps both parts, the employee only its
    // name, which is also the line's shown remark.
    line.xsy = CodeBeforeDash(m_seller->currentText());
    line.xsymch = NameAfterDash(m_seller->currentText());
    line.bzh = NameAfterDash(m_employee->currentText());
    // The line is stored before the item is added under its pinyin initials and counted, so a
    // refused store never adds the name.
    storeLine(line, QString(), line.bzh);
    ExecSql(AddQuickItemSql(line.mch, PinyinInitials(line.mch)));
    ExecSql(CountQuickItemSql(line.mch));
    m_quantity->setText(QStringLiteral("1"));
    m_goodsCode->clear();
    m_goodsCode->setFocus();
}

void TForm_xfjzh_td::openSignedBill()
{
    m_signedUser->clear();
    m_signedPassword->clear();
    m_signedAmount->clear();
    m_signedPanel->show();
    m_signedUser->setFocus();
}

void TForm_xfjzh_td::confirmSignedBill(const QString& user, const QString& password, const QString& amount)
{
    common::DataSet op;
    OpenQuery(QStringLiteral("select * from s_czy where bh=") + common::QuoteSql(user.trimmed()), op);
    // A user that does not exist, or has no password, cannot sign here.
    if (op.isEmpty() || !OperatorPasswordMatches(user, password, true)) {
        m_signedPassword->setFocus();
        Refuse(QStringLiteral("密码不对！"));
    }
    const Money value = NumberValue(amount);
    // An empty refusal means the amount fits the signer's qdje limit; any other text is shown with
    // the focus on the amount.
    const QString refusal = SignedBillRefusal(true, true, value, op.money(u"qdje"));
    if (!refusal.isEmpty()) {
        m_signedAmount->setFocus();
        Refuse(refusal);
    }
    // The signer is kept for signer(), the amount shown with two decimals and the change
    // recomputed; the panel is left open.
    m_signer = user.trimmed();
    m_signed->setText(value.toString(2));
    recomputeChange();
}

bool TForm_xfjzh_td::handleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is masked off, so only F6 with no Shift, Ctrl or Alt is taken here; other
    // combinations reach the base class.
    if ((modifiers & ~Qt::KeypadModifier) == Qt::NoModifier && key == Qt::Key_F6) {
        // Only the receivable (recomputed on entering it).
        m_receivable->setFocus();
        focusReceivable();
        return true;
    }
    return TForm_xfjzh::handleKey(watched, key, modifiers);
}

bool TForm_xfjzh_td::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the introducer field: with an introducer it is fixed for this sale; without one,
    // stored value cannot pay this sale. Reset enables both again.
    if (watched == m_introducer && event->type() == QEvent::FocusOut) {
        if (m_introducer->text().trimmed().isEmpty())
            m_stored->setEnabled(false);
        else
            m_introducer->setEnabled(false);
    }
    // The event always continues to the base filter, so its own handling of this field still runs.
    return TForm_xfjzh::eventFilter(watched, event);
}

QDialog* CreateQuickChannelWindow(QWidget* parent)
{
    return new TForm_xfjzh_td(parent);
}

}  // namespace client
