/*
 * Builds the goods editor on the shared catalogue editor, bound to s_goods with bh as the code
 * that must not repeat. It also provides the widget-free checks for lowest discount and
 * commission, and GoodsMnemonic, which the gift editor also uses. The constructor creates the
 * rows, a hidden commission-kind field and a collapsible details label, installs key and Enter
 * filters, then loads categories and units from the database. The CatalogueEditor overrides check
 * and normalise numbers, refuse a barcode another row already has, add new units to value list 3,
 * and restore the category, barcode and commission kind of a loaded row.
 */
#include "client/masterdata/tform_goods.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "client/core/inputhelpers.h"
#include "client/core/pinyin.h"
#include "client/core/remotecommands.h"
#include "client/core/sqlvalues.h"
#include "client/masterdata/editorfields.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/money.h"
#include "common/quoting.h"

namespace client {

// Checks for empty, then unparsable, then below zero, then above one, and returns the first
// message that applies. For example "0.8" passes and "1.2" gets the above-one message.
QString LowestDiscountProblem(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("最低打折不能为空！");
    const auto rate = common::Money::parse(t);
    if (!rate) return QStringLiteral("最低打折必须输入数字");
    if (*rate < common::Money()) return QStringLiteral("最低打折不能小于0！");
    if (*rate > common::Money(1)) return QStringLiteral("最低打折不能大于1！");
    return {};
}

// Unlike the lowest discount, an empty text passes here and checkBeforeValidate turns it into 0
// afterwards. The bound of 1 applies only when asRate is set, so "5" passes as a fixed amount but
// fails as a rate.
QString CommissionProblem(const QString& text, bool asRate)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    const auto value = common::Money::parse(t);
    if (!value) return QStringLiteral("提成设置必须输入数字");
    if (*value < common::Money()) return QStringLiteral("提成不能小于0！");
    if (asRate && *value > common::Money(1)) return QStringLiteral("提成比率不能大于1！");
    return {};
}

QString GoodsMnemonic(const QString& code, const QString& name)
{
    return code.trimmed() + PinyinInitials(name.trimmed());
}

namespace {

// Adds a labelled checkbox row that starts ticked. The label's object name is the part of name
// before the first underscore plus "_Label", so "flag_Check" gives "flag_Label".
QCheckBox* addCheck(QWidget* form, const QString& caption, const QString& name, const QString& note)
{
    auto* label = new QLabel(caption, form);
    label->setObjectName(name.section(QLatin1Char('_'), 0, 0) + QStringLiteral("_Label"));
    auto* box = new QCheckBox(note, form);
    box->setObjectName(name);
    box->setChecked(true);
    EditorFormLayout(form)->addRow(label, box);
    return box;
}

}  // namespace

TForm_goods::TForm_goods(bool pointsShown, QWidget* parent)
    : CatalogueEditor(
          {QStringLiteral("s_goods"), BindProfile::Coded, QStringLiteral("bh"), QStringLiteral("编号不能重复！"),
           QStringLiteral("添加商品信息"), QStringLiteral("修改商品信息")},
          parent),
      m_pointsShown(pointsShown)
{
    setObjectName(QStringLiteral("TForm_goods"));
    setWindowTitle(QStringLiteral("商品"));
    QWidget* f = form();
    m_bh = AddEditorLine(f, QStringLiteral("商品编号："), QStringLiteral("bh_Edit"));
    m_mch = AddEditorLine(f, QStringLiteral("商品名称："), QStringLiteral("mch_Edit"));
    m_lbbh = AddEditorCombo(f, QStringLiteral("商品类别："), QStringLiteral("lbbh_Edit"));
    m_dw = AddEditorCombo(f, QStringLiteral("单    位："), QStringLiteral("dw_Edit"));
    m_dj = AddEditorLine(f, QStringLiteral("销售单价："), QStringLiteral("dj_Edit"));
    m_jj = AddEditorLine(f, QStringLiteral("采购进价："), QStringLiteral("jj_Edit"));
    m_zhl = AddEditorLine(f, QStringLiteral("最低打折："), QStringLiteral("zhl_Edit"));
    EditorFormLayout(f)->addRow(QString(), new QLabel(QStringLiteral("注：0.8为打八折"), f));
    m_zjm = AddEditorLine(f, QStringLiteral("助 记 码："), QStringLiteral("zjm_Edit"));
    // The mnemonic is shown but derived: it is read-only and skipped by focus, and it is rewritten
    // by the textChanged handlers below and again in checkBeforeValidate.
    m_zjm->setReadOnly(true);
    m_zjm->setFocusPolicy(Qt::NoFocus);
    m_tm = AddEditorLine(f, QStringLiteral("商品条码："), QStringLiteral("tm_Edit"));
    m_flag = addCheck(f, QStringLiteral("库存商品："), QStringLiteral("flag_Check"), QStringLiteral("按F11做标识"));
    m_tmflag = addCheck(f, QStringLiteral("自编条码："), QStringLiteral("tmflag_Check"), QStringLiteral("按F12做标识"));
    m_tch = AddEditorLine(f, QStringLiteral("提成设置："), QStringLiteral("tch_Edit"));
    auto* radios = new QWidget(f);
    radios->setObjectName(QStringLiteral("tchflag_Panel"));
    m_amount = new QRadioButton(QStringLiteral("按固定金额"), radios);
    m_amount->setObjectName(QStringLiteral("gdje_Radio"));
    m_rate = new QRadioButton(QStringLiteral("按比率"), radios);
    m_rate->setObjectName(QStringLiteral("bl_Radio"));
    m_amount->setChecked(true);
    auto* radioLayout = new QHBoxLayout(radios);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->addWidget(m_amount);
    radioLayout->addWidget(m_rate);
    radioLayout->addStretch();
    EditorFormLayout(f)->addRow(QString(), radios);
    m_jf = AddEditorLine(f, QStringLiteral("兑换积分："), QStringLiteral("jf_Edit"));
    // The points field is created either way, so field("jf_Edit") finds it even when its row is
    // hidden; only its visibility follows pointsShown.
    EditorFormLayout(f)->setRowVisible(m_jf, pointsShown);
    // The commission kind is written through a hidden field, so insert and update carry it.
    m_tchflag = new QLineEdit(f);
    m_tchflag->setObjectName(QStringLiteral("tchflag_Edit"));
    m_tchflag->hide();

    auto* details = new QPushButton(QStringLiteral("详细说明(F3)"), this);
    details->setObjectName(QStringLiteral("sm_Button"));
    details->setAutoDefault(false);
    m_details = new QLabel(QStringLiteral("最低打折率说明：结帐时会员卡的打折率不会低于商品的最低打折率。\n"
                                          "最低打折为1时该商品不打折（特价商品）；为0时按会员卡的打折率打折。\n"
                                          "例如最低打折为0.8、会员卡打折率为0.7时，该商品按0.8打折。\n"
                                          "（双击此说明可收起）"),
                           this);
    m_details->setObjectName(QStringLiteral("sm_Label"));
    m_details->setWordWrap(true);
    m_details->hide();
    // The filter lets a double-click on the label collapse it again, handled in eventFilter.
    m_details->installEventFilter(this);
    // The button and label are placed only if the editor's top layout is a box layout. The button
    // goes at index 1, after the first item, and the label at the end.
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        box->insertWidget(1, details, 0, Qt::AlignLeft);
        box->addWidget(m_details);
    }
    connect(details, &QPushButton::clicked, this, &TForm_goods::toggleDetails);

    NumberKeyFilter::install(m_dj, 2);
    NumberKeyFilter::install(m_jj, 2);
    NumberKeyFilter::install(m_zhl, 2);
    NumberKeyFilter::install(m_jf, 2);
    NumberKeyFilter::install(m_tch, 2);
    // Both code and name feed the mnemonic, so an edit to either recomputes it.
    connect(m_mch, &QLineEdit::textChanged, this,
            [this] { m_zjm->setText(GoodsMnemonic(m_bh->text(), m_mch->text())); });
    connect(m_bh, &QLineEdit::textChanged, this,
            [this] { m_zjm->setText(GoodsMnemonic(m_bh->text(), m_mch->text())); });

    common::DataSet types;
    // A failed query leaves the category list empty instead of stopping the editor; resetDefaults
    // then selects nothing.
    if (TryOpenQuery(QStringLiteral("select bh,mch from s_goods_type order by bh"), types))
        FillCodeNameList(types, m_lbbh);
    common::DataSet units;
    // Units come from value list 3 of s_cs_zhi, the same list afterWrite adds new units to.
    if (TryOpenQuery(QStringLiteral("select mch from s_cs_zhi where bh=3 order by mch"), units))
        for (units.first(); !units.eof(); units.next()) m_dw->addItem(units.text(u"mch").trimmed());

    InstallEnterToNext(this);
    // Installed last, so they run before the general Enter handling.
    m_mch->installEventFilter(this);
    m_tch->installEventFilter(this);
    resetDefaults();
}

// The two combo names map to the combo's own line edit, which Qt gives as null if the combo is not
// editable. Any other name is looked up among the form's QLineEdit children and gives null when
// absent.
QLineEdit* TForm_goods::field(const QString& name) const
{
    if (name == u"lbbh_Edit") return m_lbbh->lineEdit();
    if (name == u"dw_Edit") return m_dw->lineEdit();
    return form()->findChild<QLineEdit*>(name);
}

bool TForm_goods::detailsShown() const
{
    return !m_details->isHidden();
}

void TForm_goods::toggleDetails()
{
    // Flips visibility and resizes the dialog, so it grows or shrinks with the label.
    m_details->setVisible(m_details->isHidden());
    adjustSize();
}

// F3, F11 and F12 are consumed here. F11 and F12 flip the stock and self-made barcode boxes, as
// the checkbox captions announce, and other keys go to the base.
void TForm_goods::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_F3:
            toggleDetails();
            return;
        case Qt::Key_F11:
            m_flag->setChecked(!m_flag->isChecked());
            return;
        case Qt::Key_F12:
            m_tmflag->setChecked(!m_tmflag->isChecked());
            return;
        default:
            CatalogueEditor::keyPressEvent(event);
    }
}

bool TForm_goods::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_details && event->type() == QEvent::MouseButtonDblClick) {
        toggleDetails();
        return true;
    }
    // Enter in the name skips the category and goes to the unit. Enter in the commission goes to
    // the points field or, when points are hidden, straight to the save button. Returning true
    // keeps the general Enter handling from also moving focus.
    if (event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event)->key())) {
        if (watched == m_mch) {
            m_dw->setFocus();
            return true;
        }
        if (watched == m_tch) {
            if (m_pointsShown)
                m_jf->setFocus();
            else
                saveButton()->setFocus();
            return true;
        }
    }
    return CatalogueEditor::eventFilter(watched, event);
}

// Shows the message, puts the cursor in the offending field, then calls common::Abandon.
void TForm_goods::refuse(QLineEdit* field, const QString& message)
{
    common::Dialogs::message(message);
    field->setFocus();
    common::Abandon();
}

void TForm_goods::requireNumber(QLineEdit* field, const QString& caption)
{
    const QString t = field->text().trimmed();
    if (t.isEmpty()) return;  // the required check names it
    const auto number = CanonicalNumber(t);
    if (!number) refuse(field, caption + QStringLiteral("必须输入数字"));
    field->setText(*number);
}

void TForm_goods::checkBeforeValidate()
{
    // Range checks run on the raw text first, so a discount of 1.5 or a negative commission is
    // refused before any text is normalised. requireNumber runs last and rewrites each number
    // field in canonical form.
    if (const QString problem = LowestDiscountProblem(m_zhl->text()); !problem.isEmpty()) refuse(m_zhl, problem);
    if (const QString problem = CommissionProblem(m_tch->text(), m_rate->isChecked()); !problem.isEmpty())
        refuse(m_tch, problem);
    // An empty commission passed CommissionProblem and is stored as 0.
    if (m_tch->text().trimmed().isEmpty()) m_tch->setText(QStringLiteral("0"));
    // The hidden field carries the radio choice as "1" for a rate and "0" for a fixed amount;
    // afterFill reads the same tchflag value back.
    m_tchflag->setText(m_rate->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Recomputed here as well, so the saved mnemonic matches the final code and name even when no
    // textChanged fired since the row was filled.
    m_zjm->setText(GoodsMnemonic(m_bh->text(), m_mch->text()));
    requireNumber(m_dj, QStringLiteral("销售单价"));
    requireNumber(m_jj, QStringLiteral("采购进价"));
    requireNumber(m_zhl, QStringLiteral("最低打折"));
    requireNumber(m_jf, QStringLiteral("兑换积分"));
    requireNumber(m_tch, QStringLiteral("提成设置"));
}

void TForm_goods::checkBeforeWrite()
{
    // Several goods may go without a barcode; a barcode someone else has is refused.
    const QString barcode = m_tm->text().trimmed();
    // An unchanged barcode skips the lookup, so a row that keeps its own barcode is not counted
    // against itself. For example, opening a row with "123" and saving "123" passes, while
    // changing it to a barcode already in s_goods is refused.
    if (barcode != m_openingBarcode.trimmed() && !barcode.isEmpty() &&
        CountWhere(QStringLiteral("s_goods"), QStringLiteral("tm=") + common::QuoteSql(barcode)) > 0)
        refuse(m_tm, QStringLiteral("商品条码不能重复！"));
}

void TForm_goods::afterWrite()
{
    // Writes the combo's displayed category into the list's current row when the list has a
    // lbbhmch column, so the list shows it without a requery.
    if (common::DataSet* rows = list(); rows && rows->recordCount() > 0) {
        rows->edit();
        if (rows->fieldIndex(u"lbbhmch") >= 0) rows->setValue(QStringLiteral("lbbhmch"), m_lbbh->currentText());
        rows->post();
    }
    // A unit typed into the list joins value list 3.
    const QString unit = m_dw->currentText().trimmed();
    // A unit already in the combo is not written again. A new one is first deleted and then
    // inserted, so value list 3 keeps a single row for it, and it is added to the combo so the
    // next save skips it.
    if (!unit.isEmpty() && m_dw->findText(unit) < 0) {
        ExecSql(QStringLiteral("delete from s_cs_zhi where bh=3 and mch=") + common::QuoteSql(unit) +
                QStringLiteral("; insert into s_cs_zhi (bh,mch) values (3,") + common::QuoteSql(unit) +
                QLatin1Char(')'));
        m_dw->addItem(unit);
    }
}

void TForm_goods::resetDefaults()
{
    // With no opening barcode, any non-empty barcode of a new record is checked against the whole
    // table.
    m_openingBarcode.clear();
    m_zhl->setText(QStringLiteral("0"));
    m_dj->setText(QStringLiteral("0"));
    m_jf->setText(QStringLiteral("0"));
    // Also the purchase price and the commission: both columns take no empty value.
    m_jj->setText(QStringLiteral("0"));
    m_tch->setText(QStringLiteral("0"));
    m_tchflag->setText(QStringLiteral("0"));
    // Selects the first category when any were loaded, so a new record starts with one.
    m_lbbh->setCurrentIndex(m_lbbh->count() > 0 ? 0 : -1);
}

void TForm_goods::afterFill()
{
    // The list row carries the category as "code-name"; show it as the list's item.
    const QString code = CodeBeforeDash(m_lbbh->currentText() + QLatin1Char('-'));
    for (int i = 0; i < m_lbbh->count(); ++i)
        if (CodeBeforeDash(m_lbbh->itemText(i)) == code) {
            m_lbbh->setCurrentIndex(i);
            break;
        }
    // Remembered so checkBeforeWrite lets an unchanged barcode through.
    m_openingBarcode = m_tm->text();
    if (common::DataSet* rows = list()) {
        // Any tchflag value other than 1 shows as a fixed amount.
        const bool rate = rows->value(u"tchflag").toInt() == 1;
        m_rate->setChecked(rate);
        m_amount->setChecked(!rate);
    }
}

QWidget* TForm_goods::nextRecordField() const
{
    return m_lbbh;
}

}  // namespace client
