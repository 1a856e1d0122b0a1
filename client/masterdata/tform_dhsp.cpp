/*
 * Sets up the gift goods editor on the shared catalogue editor, bound to table s_lp_goods with bh
 * as the code that must not repeat. It adds code, name and points rows, plus a hidden mnemonic
 * field that has no row. Before validation the mnemonic is filled from the code and name. A
 * non-empty points text must then be a canonical number not below zero; otherwise a message is
 * shown, focus returns to the points field and common::Abandon is called. resetDefaults puts the
 * points back to 0.
 */
#include "client/masterdata/tform_dhsp.h"

#include <QLineEdit>

#include "client/core/inputhelpers.h"
#include "client/core/sqlvalues.h"
#include "client/masterdata/editorfields.h"
#include "client/masterdata/tform_goods.h"
#include "common/dialogs.h"
#include "common/money.h"

namespace client {

TForm_dhsp::TForm_dhsp(QWidget* parent)
    : CatalogueEditor(
          {QStringLiteral("s_lp_goods"), BindProfile::Plain, QStringLiteral("bh"), QStringLiteral("编号不能重复！"),
           QStringLiteral("添加兑换商品"), QStringLiteral("修改兑换商品")},
          parent)
{
    setObjectName(QStringLiteral("TForm_dhsp"));
    setWindowTitle(QStringLiteral("兑换商品"));
    m_bh = AddEditorLine(form(), QStringLiteral("编号："), QStringLiteral("bh_Edit"));
    m_mch = AddEditorLine(form(), QStringLiteral("名称："), QStringLiteral("mch_Edit"));
    m_jf = AddEditorLine(form(), QStringLiteral("积分："), QStringLiteral("jf_Edit"));
    NumberKeyFilter::install(m_jf, 1);
    // The mnemonic is computed on saving; it has no row of its own.
    m_zjm = new QLineEdit(form());
    m_zjm->setObjectName(QStringLiteral("zjm_Edit"));
    m_zjm->hide();
    InstallEnterToNext(this);
    resetDefaults();
}

void TForm_dhsp::checkBeforeValidate()
{
    // Filled on every check, so the hidden mnemonic follows the code and name as they stand at
    // that moment.
    m_zjm->setText(GoodsMnemonic(m_bh->text(), m_mch->text()));
    const QString points = m_jf->text().trimmed();
    if (points.isEmpty()) return;  // the required check names it
    const auto number = CanonicalNumber(points);
    QString problem;
    if (!number)
        problem = QStringLiteral("积分必须输入数字");
    else if (*common::Money::parse(*number) < common::Money())
        problem = QStringLiteral("积分不能小于0！");
    if (!problem.isEmpty()) {
        common::Dialogs::message(problem);
        m_jf->setFocus();
        common::Abandon();
    }
    m_jf->setText(*number);
}

void TForm_dhsp::resetDefaults()
{
    m_jf->setText(QStringLiteral("0"));
}

}  // namespace client
