/*
 * Defines the editors for goods categories, member card types, branches and departments on top of
 * CatalogueEditor, each handing the base a table name, a bind profile, a key column with its
 * duplicate-key message, and laying out its fields by object name. The card type editor adds a
 * discount-rate check that runs before validation and fills numeric defaults. The department
 * editor lists branches from s_gs and, after a row is filled, selects the list item whose code
 * matches.
 */
#include "client/masterdata/catalogueeditors.h"

#include <QComboBox>
#include <QLineEdit>

#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "client/masterdata/editorfields.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/money.h"

namespace client {

TForm_splb::TForm_splb(QWidget* parent)
    : CatalogueEditor({QStringLiteral("s_goods_type"), BindProfile::Plain, QStringLiteral("bh"), QStringLiteral("编号不能重复！"),
                       QStringLiteral("添加商品类别"), QStringLiteral("修改商品类别")},
                      parent)
{
    setObjectName(QStringLiteral("TForm_splb"));
    setWindowTitle(QStringLiteral("商品类别"));
    AddEditorLine(form(), QStringLiteral("编号："), QStringLiteral("bh_Edit"));
    AddEditorLine(form(), QStringLiteral("名称："), QStringLiteral("mch_Edit"));
    InstallEnterToNext(this);
}

// Unparseable text gets the same message as a non-positive rate, and the upper bound is tested
// first. For example, "1.5" gives the "大于1" message, "0" or "abc" the "小于或等于零" message, and "0.8"
// passes with an empty result.
QString DiscountRateProblem(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    const auto rate = common::Money::parse(t);
    if (!rate) return QStringLiteral("打折率不能小于或等于零");
    if (*rate > common::Money(1)) return QStringLiteral("打折率不能大于1");
    if (*rate <= common::Money()) return QStringLiteral("打折率不能小于或等于零");
    return {};
}

TForm_card::TForm_card(QWidget* parent)
    : CatalogueEditor({QStringLiteral("s_card_type"), BindProfile::Plain, QStringLiteral("mch"), QStringLiteral("名称不能重复！"), {}, {}}, parent)
{
    setObjectName(QStringLiteral("TForm_card"));
    setWindowTitle(QStringLiteral("会员卡类型"));
    AddEditorLine(form(), QStringLiteral("名    称："), QStringLiteral("mch_Edit"));
    m_zhl = AddEditorLine(form(), QStringLiteral("打 折 率："), QStringLiteral("zhl_Edit"));
    m_jf = AddEditorLine(form(), QStringLiteral("积分要求："), QStringLiteral("jf_Edit"));
    m_jfje = AddEditorLine(form(), QStringLiteral("积分规则："), QStringLiteral("jfje_Edit"));
    m_tch = AddEditorLine(form(), QStringLiteral("提成金额："), QStringLiteral("tch_Edit"));
    NumberKeyFilter::install(m_jf, 1);
    NumberKeyFilter::install(m_zhl, 2);
    NumberKeyFilter::install(m_jfje, 2);
    NumberKeyFilter::install(m_tch, 2);
    InstallEnterToNext(this);
    // Called in this class's own constructor body, so this override runs and a new form starts at
    // rate 1 with zero points, rule and commission.
    resetDefaults();
}

void TForm_card::checkBeforeValidate()
{
    const QString problem = DiscountRateProblem(m_zhl->text());
    if (problem.isEmpty()) return;
    // The message and focus come before common::Abandon, so the user sees why and lands on the
    // rate field.
    common::Dialogs::message(problem);
    m_zhl->setFocus();
    common::Abandon();
}

void TForm_card::resetDefaults()
{
    m_zhl->setText(QStringLiteral("1"));
    m_jf->setText(QStringLiteral("0"));
    m_jfje->setText(QStringLiteral("0"));
    m_tch->setText(QStringLiteral("0"));
}

TForm_gs::TForm_gs(QWidget* parent)
    : CatalogueEditor({QStringLiteral("s_gs"), BindProfile::Plain, QStringLiteral("bh"), QStringLiteral("编号不能重复！"), {}, {}}, parent)
{
    setObjectName(QStringLiteral("TForm_gs"));
    setWindowTitle(QStringLiteral("分支机构"));
    AddEditorLine(form(), QStringLiteral("编号："), QStringLiteral("bh_Edit"));
    AddEditorLine(form(), QStringLiteral("名称："), QStringLiteral("mch_Edit"));
    InstallEnterToNext(this);
}

TForm_dep::TForm_dep(QWidget* parent)
    : CatalogueEditor({QStringLiteral("s_dep"), BindProfile::Coded, QStringLiteral("bh"), QStringLiteral("编号不能重复！"), {}, {}}, parent)
{
    setObjectName(QStringLiteral("TForm_dep"));
    setWindowTitle(QStringLiteral("编辑部门"));
    AddEditorLine(form(), QStringLiteral("编号："), QStringLiteral("bh_Edit"));
    AddEditorLine(form(), QStringLiteral("名称："), QStringLiteral("mch_Edit"));
    m_branch = AddEditorCombo(form(), QStringLiteral("分支机构："), QStringLiteral("gsbh_edit"));
    common::DataSet branches;
    // If the query fails, the branch list stays empty and the constructor carries on.
    if (TryOpenQuery(QStringLiteral("select bh,mch from s_gs order by bh"), branches)) FillCodeNameList(branches, m_branch);
    InstallEnterToNext(this);
}

// Appending '-' makes CodeBeforeDash return the whole text when it holds no dash. For example, a
// filled "002" becomes "002-" and gives "002", which matches the item "002-北区". An already full
// "002-北区" still yields "002". If no item matches, the filled text is left as it is.
void TForm_dep::afterFill()
{
    // The list row carries the branch code; show it as the list's "code-name" item.
    const QString code = CodeBeforeDash(m_branch->currentText() + QLatin1Char('-'));
    for (int i = 0; i < m_branch->count(); ++i)
        if (CodeBeforeDash(m_branch->itemText(i)) == code) {
            m_branch->setCurrentIndex(i);
            return;
        }
}

}  // namespace client
