/*
 * A small dialog that records manual points for one card: a caption, a points field and the
 * OK/Cancel row. save() parses the points. For a negative value it first reads the card's current
 * points, so a refusal can name its reason. It then runs one statement with the session's branch,
 * operator, operator name and the current record time, marks itself saved and closes.
 */
#include "client/cards/tform_jjf.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/cards/rechargerules.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_jjf::TForm_jjf(const QString& cardNumber, QWidget* parent) : OkCancelDialog(parent), m_card(cardNumber.trimmed())
{
    setObjectName(QStringLiteral("Form_jjf"));
    setWindowTitle(m_card + QStringLiteral("会员卡加分"));
    auto* caption = new QLabel(QStringLiteral("请输入本次加分分值："), this);
    m_jf = new QLineEdit(this);
    m_jf->setObjectName(QStringLiteral("jf_Edit"));
    m_jf->setMaxLength(9);
    NumberKeyFilter::install(m_jf, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_jf);
    layout->addLayout(buttonRow());
    // Enter moves focus to the next field.
    InstallEnterToNext(this);
}

void TForm_jjf::save()
{
    // A second save after a successful one does nothing.
    if (m_saved) return;
    common::Money points;
    if (const auto refusal = CheckPoints(m_jf->text(), &points)) Refuse(this, *refusal);
    // Only a deduction can exceed the card's points, so the balance is read only then.
    if (points.isNegative()) {
        // The database refuses it too; this names the reason.
        common::DataSet card;
        OpenQuery(QStringLiteral("select jf from s_card where bh=") + common::QuoteSql(m_card), card);
        if (const auto refusal = CheckPointsBalance(card.money(u"jf"), points)) Refuse(this, *refusal);
    }
    const Tsysinfo& session = Sysinfo();
    ExecSql(
        PointsSql(m_card, points, session.gsbh, session.czy, session.czymch, RecordTime(QDateTime::currentDateTime())));
    // m_saved and m_points are set only once ExecSql has returned.
    m_saved = true;
    m_points = points;
    accept();
}

}  // namespace client
