/*
 * Fills the base purchase window's setup with t_spxc_mx, plus quantity and unit price fields,
 * making it the limited-count variant. It keeps the amount at unit price × quantity as the
 * quantity is typed. It refuses a row without a goods or a positive whole quantity, and numbers
 * rows from 1 by their position when stamping them.
 */
#include "client/packages/tform_xcsp.h"

#include <QLineEdit>

#include "client/core/bindwidgets.h"
#include "common/dialogs.h"
#include "common/money.h"
#include "common/quoting.h"

namespace client {

TForm_xcsp::TForm_xcsp(const PackageCard& card, QWidget* parent)
    : PackagePurchase({QStringLiteral("购置限次卡"), QStringLiteral("t_spxc_mx"), true}, card, parent)
{
    setObjectName(QStringLiteral("TForm_xcsp"));
    connect(edit("sl_edit"), &QLineEdit::textChanged, this, &TForm_xcsp::quantityChanged);
}

QString TForm_xcsp::balanceSql() const
{
    // Lists every count balance of the card, whether used up or not, with each goods' name looked
    // up from s_goods.
    return QStringLiteral("select *,(select mch from s_goods where bh=t_spxc.spbh) as mch from t_spxc where bh=%1")
        .arg(common::QuoteSql(m_card.bh));
}

void TForm_xcsp::quantityChanged()
{
    const auto quantity = common::Money::parse(edit("sl_edit")->text());
    if (!quantity) return;
    // An empty or unreadable unit price counts as zero; e.g. price 12.50 and quantity 4 give
    // 50.00, while an unparsable quantity leaves the amount unchanged.
    edit("je_edit")->setText((common::Money::parseOrZero(edit("dj_Edit")->text()) * *quantity).toString(2));
}

void TForm_xcsp::checkNewRow()
{
    QLineEdit* quantity = edit("sl_edit");
    if (quantity->text().trimmed().isEmpty()) {
        quantity->setFocus();
        common::AbandonWith(QStringLiteral("数量不能为空！"));
    }
    if (m_goods->text().trimmed().isEmpty()) common::AbandonWith(QStringLiteral("项目不能为空！"));
    bool ok = false;
    // Text that is not a whole number fails the ok test, and zero or negative values fail the
    // comparison.
    if (quantity->text().trimmed().toLongLong(&ok) <= 0 || !ok) {
        quantity->setFocus();
        common::AbandonWith(QStringLiteral("数量必须大于0！"));
    }
}

void TForm_xcsp::clearAfterAdd()
{
    for (const char* name : {"mch_Edit", "dj_Edit", "sl_edit", "je_edit", "bzh_edit"}) edit(name)->clear();
    m_goods->clear();
    m_price.clear();
    m_endDate->setChecked(false);
}

void TForm_xcsp::stampRow(int index, const QString& payment)
{
    m_rows.edit();
    m_rows.setValue(u"id", index + 1);
    m_rows.setValue(u"fkfsh", payment);
    m_rows.post();
}

}  // namespace client
