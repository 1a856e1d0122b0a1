/*
 * Fills the base purchase window's setup with t_spxs and no count fields, making it the
 * limited-time variant. It lists the card's entitlements that have not yet ended, refuses a goods
 * the card or this purchase already holds or an end date before today, and stamps each row with no
 * id, the payment method, a zero quantity and a cleared flag.
 */
#include "client/packages/tform_spxs.h"

#include <QLineEdit>

#include "client/core/bindwidgets.h"
#include "client/core/remotecommands.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_spxs::TForm_spxs(const PackageCard& card, QWidget* parent)
    : PackagePurchase({QStringLiteral("购置限时卡"), QStringLiteral("t_spxs"), false}, card, parent)
{
    setObjectName(QStringLiteral("TForm_spxs"));
}

QString TForm_spxs::balanceSql() const
{
    // Only entitlements whose end date is today or later are listed; both today's date and the
    // card number are quoted before they go into the statement.
    return QStringLiteral("select *,vm_xs_ysl(endrq) as ysl from t_spxs where endrq>=%1 and bh=%2")
        .arg(common::QuoteSql(common::TodayText()), common::QuoteSql(m_card.bh));
}

void TForm_spxs::checkNewRow()
{
    const QString goods = m_goods->text().trimmed();
    if (goods.isEmpty()) common::AbandonWith(QStringLiteral("项目不能为空！"));
    // A card holds one entitlement per goods, run out or not: it is extended, not bought again.
    common::DataSet existing;
    OpenQuery(QStringLiteral("select * from t_spxs where bh=%1 and spbh=%2")
                  .arg(common::QuoteSql(m_card.bh), common::QuoteSql(goods)),
              existing);
    if (existing.recordCount() > 0) common::AbandonWith(QStringLiteral("该项目已经存在,请进行延时操作!"));
    // The query above sees only stored rows, so the rows of this purchase that are not yet saved
    // are checked here too.
    for (int r = 0; r < m_rows.recordCount(); ++r)
        if (m_rows.text(r, m_rows.fieldIndex(u"spbh")).trimmed() == goods)
            common::AbandonWith(QStringLiteral("该项目已经添加！"));
    // Compares dates only, so an end date of today passes and yesterday is refused.
    if (QDate::currentDate() > m_endDate->date()) {
        m_endDate->setFocus();
        common::AbandonWith(QStringLiteral("有效日期不能小于当期日期"));
    }
}

void TForm_spxs::clearAfterAdd()
{
    for (const char* name : {"mch_Edit", "je_edit", "bzh_edit"}) edit(name)->clear();
    m_goods->clear();
    m_price.clear();
}

void TForm_spxs::stampRow(int, const QString& payment)
{
    // The id is left to the database: one more than the largest, in this transaction.
    m_rows.edit();
    m_rows.setValue(u"id", QVariant());
    m_rows.setValue(u"fkfsh", payment);
    m_rows.setValue(u"sl", 0);
    m_rows.setValue(u"xsflag", false);
    m_rows.post();
}

}  // namespace client
