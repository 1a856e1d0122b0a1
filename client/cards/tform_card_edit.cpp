/*
 * Builds and runs the card editor. A grid of named fields is what the binding helpers fill from,
 * validate and turn into insert or update commands for s_card, all with the shared kProfile. The
 * mode given at construction decides which fields are editable, whether save issues or updates,
 * and what follows a save. Scoped helpers change a field's text or name only while a command is
 * built, and put it back when the scope ends. m_savedNumber ties a save to the recharge and
 * package buttons, which act on that card.
 */
#include "client/cards/tform_card_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/cards/cardrules.h"
#include "client/cards/tform_chzh.h"
#include "client/core/bindwidgets.h"
#include "client/core/formbinding.h"
#include "client/core/iccard.h"
#include "client/core/inputhelpers.h"
#include "client/core/lookupwindow.h"
#include "client/core/okcanceldialog.h"
#include "client/core/permissions.h"
#include "client/core/remotecommands.h"
#include "client/core/sqlvalues.h"
#include "client/core/sysinfo.h"
#include "client/members/tform_hygl.h"
#include "client/packages/packagecard.h"
#include "client/packages/tform_spxs.h"
#include "client/packages/tform_xcsp.h"
#include "common/dataset.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/password.h"
#include "common/quoting.h"

namespace client {

namespace {

constexpr BindProfile kProfile = BindProfile::Nested;
const QString kTable = QStringLiteral("s_card");

// Shows the warning, moves the focus to the field when one is given, and abandons the current
// action. It never returns, so the lines after a call run only when the check passed.
[[noreturn]] void refuse(QWidget* field, const QString& text)
{
    common::Dialogs::message(text, QStringLiteral("提示"), common::DialogIcon::Warning);
    if (field) field->setFocus();
    common::Abandon();
}

// The validity offered by default is twelve months from today. From 29 February it gives 28
// February of the next year, because QDate::addMonths clamps to the month's end.
QDate defaultValidity()
{
    return QDate::currentDate().addMonths(12);
}

// The password field holds what the operator typed; what is stored is its digest (nothing for
// an empty password). While a scope lives the field holds the digest, so the binding writes it;
// the typed text comes back afterwards, also when the save is abandoned.
class PasswordDigestScope {
public:
    // Spaces around the typed text are dropped before hashing, so " abc " and "abc" give the same
    // digest, and an all-space entry stores nothing.
    explicit PasswordDigestScope(QLineEdit* field) : m_field(field), m_typed(field->text())
    {
        const QString typed = m_typed.trimmed();
        m_field->setText(typed.isEmpty() ? QString() : common::PasswordDigest(typed));
    }
    ~PasswordDigestScope() { m_field->setText(m_typed); }
    PasswordDigestScope(const PasswordDigestScope&) = delete;
    PasswordDigestScope& operator=(const PasswordDigestScope&) = delete;

private:
    QLineEdit* m_field;
    QString m_typed;
};

// Controls that a statement must leave out, taken out of the binding while a scope lives (the
// binding passes over controls without a name).
class UnboundScope {
public:
    // Names are recorded in the order of the widgets, so the destructor can give each widget back
    // its own name by index.
    explicit UnboundScope(QList<QWidget*> widgets) : m_widgets(std::move(widgets))
    {
        for (QWidget* w : m_widgets) {
            m_names << w->objectName();
            w->setObjectName(QString());
        }
    }
    ~UnboundScope()
    {
        for (qsizetype i = 0; i < m_widgets.size(); ++i) m_widgets[i]->setObjectName(m_names[i]);
    }
    UnboundScope(const UnboundScope&) = delete;
    UnboundScope& operator=(const UnboundScope&) = delete;

private:
    QList<QWidget*> m_widgets;
    QStringList m_names;
};

// The catalogue without the columns an update must leave alone.
QList<CatalogueColumn> onlyColumns(const QList<CatalogueColumn>& columns, const QStringList& keep)
{
    // Names are matched without regard to case, and catalogue order is kept. A name in keep that
    // the catalogue lacks is simply absent from the result.
    QList<CatalogueColumn> out;
    for (const CatalogueColumn& c : columns)
        if (keep.contains(c.name, Qt::CaseInsensitive)) out << c;
    return out;
}

// The complement of onlyColumns, with the same case-insensitive match. An empty drop list returns
// every column.
QList<CatalogueColumn> withoutColumns(const QList<CatalogueColumn>& columns, const QStringList& drop)
{
    QList<CatalogueColumn> out;
    for (const CatalogueColumn& c : columns)
        if (!drop.contains(c.name, Qt::CaseInsensitive)) out << c;
    return out;
}

}  // namespace

// Builds the grid with two caption and field pairs per row, then loads the card types and states.
// It then sets what is editable by mode: modes 1 and 7 start blank with a daily limit of 0, and
// the other modes fill from the list's current row.
TForm_card_edit::TForm_card_edit(int mode, common::DataSet* list, QWidget* parent, const QString& memberCode)
    : QDialog(parent), m_mode(mode), m_list(list), m_memberCode(memberCode.trimmed())
{
    setObjectName(QStringLiteral("Form_card_edit"));
    setWindowTitle(QStringLiteral("会员卡"));

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("Panel1"));
    // The grid must exist before the first field is placed, because place takes it from m_form's
    // layout.
    auto* grid = new QGridLayout(m_form);
    m_bh = addEdit(QStringLiteral("bh_Edit"), QStringLiteral("卡    号："), 0, 0);
    m_xxbh = addLookup(QStringLiteral("xxbh_Edit"), QStringLiteral("会员编号："), 0, 2);
    m_mch = addEdit(QStringLiteral("mch_Edit"), QStringLiteral("姓    名："), 1, 0);
    m_sjtel = addEdit(QStringLiteral("sjtel_Edit_T"), QStringLiteral("手    机："), 1, 2);
    m_mm = addEdit(QStringLiteral("mm_Edit"), QStringLiteral("密    码："), 2, 0);
    m_mm->setEchoMode(QLineEdit::Password);
    m_type = addList(QStringLiteral("type"), QStringLiteral("卡 类 型："), 2, 2);
    m_state = addList(QStringLiteral("state"), QStringLiteral("状    态："), 3, 0);
    m_endrq = new DatePicker(m_form, true);
    place(m_endrq, QStringLiteral("endrq_DateTimePicker"), QStringLiteral("有效日期："), 3, 2);
    m_jsr = addLookup(QStringLiteral("jsr_ButtonEdit"), QStringLiteral("介 绍 人："), 4, 0);
    m_xsy = addLookup(QStringLiteral("xsy_ButtonEdit"), QStringLiteral("业 务 员："), 4, 2);
    m_maxje = addEdit(QStringLiteral("maxje_Edit"), QStringLiteral("每天限额："), 5, 0);
    NumberKeyFilter::install(m_maxje, 1);
    m_dzhflag = new QCheckBox(QStringLiteral("是否打折"), m_form);
    m_dzhflag->setObjectName(QStringLiteral("dzhflag_CheckBox"));
    m_dzhflag->setChecked(true);
    grid->addWidget(m_dzhflag, 5, 3);
    m_bzh = addEdit(QStringLiteral("bzh_Edit"), QStringLiteral("备    注："), 6, 0);
    grid->addWidget(m_bzh, 6, 1, 1, 3);
    // Set by the window, never typed.
    m_gsbh = addHidden(QStringLiteral("gsbh"));
    m_rq = addHidden(QStringLiteral("rq"));
    m_cardzjm = addHidden(QStringLiteral("cardzjm"));
    m_hyzjm = addHidden(QStringLiteral("hyzjm"));
    // Member code, name, phone, referrer and salesperson are filled from the lookups or the member
    // row, never typed.
    for (QLineEdit* readOnly : {static_cast<QLineEdit*>(m_xxbh), m_mch, m_sjtel, static_cast<QLineEdit*>(m_jsr),
                                static_cast<QLineEdit*>(m_xsy)})
        readOnly->setReadOnly(true);

    m_note = new QLabel(QStringLiteral("注：按F11选择是否打折"), this);
    m_note->setObjectName(QStringLiteral("Label_note"));
    m_rechargeButton = new QPushButton(QStringLiteral("充值"), this);
    m_rechargeButton->setObjectName(QStringLiteral("cz_Button"));
    m_countButton = new QPushButton(QStringLiteral("购置限次卡"), this);
    m_countButton->setObjectName(QStringLiteral("xcsp_Button"));
    m_timeButton = new QPushButton(QStringLiteral("购置限时卡"), this);
    m_timeButton->setObjectName(QStringLiteral("spxs_Button"));
    m_saveButton = new QPushButton(QStringLiteral("保存(F2)"), this);
    m_saveButton->setObjectName(QStringLiteral("save_Button"));
    m_cancelButton = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancelButton->setObjectName(QStringLiteral("cl_Button"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_note);
    buttons->addStretch();
    for (QPushButton* b : {m_rechargeButton, m_countButton, m_timeButton, m_saveButton, m_cancelButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // They act on the card saved last: enabled once there is one.
    for (QPushButton* b : {m_rechargeButton, m_countButton, m_timeButton}) b->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form);
    layout->addLayout(buttons);

    // Each action that can refuse or abandon is connected through common::Guard. The cancel button
    // alone goes straight to reject.
    connect(m_saveButton, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_rechargeButton, &QPushButton::clicked, this, common::Guard([this] { recharge(); }));
    connect(m_countButton, &QPushButton::clicked, this, common::Guard([this] { buyCountPackage(); }));
    connect(m_timeButton, &QPushButton::clicked, this, common::Guard([this] { buyTimePackage(); }));
    connect(m_xxbh, &ButtonEdit::buttonClicked, this,
            common::Guard([this] { pick(kLookupMembers, &TForm_card_edit::applyMember); }));
    connect(m_jsr, &ButtonEdit::buttonClicked, this,
            common::Guard([this] { pick(kLookupAllCards, &TForm_card_edit::applyReferrer); }));
    connect(m_xsy, &ButtonEdit::buttonClicked, this,
            common::Guard([this] { pick(kLookupStaff, &TForm_card_edit::applySalesperson); }));
    // Any edit of the password marks it typed, even one that leaves the field empty. Clearing the
    // field and saving therefore writes an empty password.
    connect(m_mm, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    // Every line edit of the form gets the quote-refusing filter, the hidden ones included.
    for (QLineEdit* e : m_form->findChildren<QLineEdit*>()) e->installEventFilter(common::QuoteRefusal::instance());
    InstallEnterToNext(this);

    // The IC setting and the type list are read inside a guard. If the read fails before m_icOn is
    // set, m_icOn keeps its default of false.
    common::Guarded([this] {
        m_icOn = IcCardManagementOn();
        common::DataSet types;
        OpenQuery(QStringLiteral("select mch  from s_card_type"), types);
        for (int r = 0; r < types.recordCount(); ++r) m_type->addItem(types.text(r, 0).trimmed());
    });
    m_state->addItems(
        {QString::fromUtf8(kCardActive), QString::fromUtf8(kCardStopped), QString::fromUtf8(kCardOnLeave)});
    m_endrq->setDate(defaultValidity());
    // The twelve-month date is only a proposal: the picker starts unchecked.
    m_endrq->setChecked(false);

    const bool issuing = m_mode == 1 || m_mode == 7;
    if (issuing) {
        // A new card cannot start on leave, so that state is removed. The list then starts on its
        // first item, active.
        m_state->removeItem(m_state->findText(QString::fromUtf8(kCardOnLeave)));
        m_state->setCurrentIndex(0);
        m_maxje->setText(QStringLiteral("0"));
        m_gsbh->setText(Sysinfo().gsbh);
        if (m_mode == 7) {
            m_xxbh->setEnabled(false);
            common::Guarded([this] { loadMember(m_memberCode); });
        }
    } else if (m_list && m_list->recNo() > 0) {
        FillFormFromRow(*m_list, m_form, kProfile);
        // The stored digest is never shown: only a typed password replaces it.
        m_mm->clear();
        m_bh->setReadOnly(true);
        m_endrq->setEnabled(false);
        m_state->setEnabled(false);
        if (m_mode == 2) {
            // In mode 2 the member may be changed only when the card is not active, for example
            // when it is stopped.
            m_xxbh->setEnabled(m_state->currentText() != QString::fromUtf8(kCardActive));
        } else {
            // Type and validity only.
            m_endrq->setEnabled(true);
            m_xxbh->setEnabled(false);
            for (QLineEdit* e : {m_mm, m_bzh, m_maxje}) e->setReadOnly(true);
            for (QWidget* w : std::initializer_list<QWidget*>{m_jsr, m_xsy, m_dzhflag}) w->setEnabled(false);
            m_dzhflag->hide();
            m_note->hide();
        }
    }
    // Recharge is shown when issuing, and in mode 2 only for a batch card (plflag 1). save reads
    // this visibility to decide between closing and staying open.
    m_rechargeButton->setVisible(issuing || (m_mode == 2 && batchCard()));
}

void TForm_card_edit::place(QWidget* field, const QString& name, const QString& caption, int row, int col)
{
    auto* label = new QLabel(caption, m_form);
    // The label takes the name's part before the first underscore, so "sjtel_Edit_T" gives
    // "sjtel_Label".
    label->setObjectName(name.section(QLatin1Char('_'), 0, 0) + QStringLiteral("_Label"));
    field->setObjectName(name);
    auto* grid = static_cast<QGridLayout*>(m_form->layout());
    grid->addWidget(label, row, col);
    grid->addWidget(field, row, col + 1);
}

QLineEdit* TForm_card_edit::addEdit(const QString& name, const QString& caption, int row, int col)
{
    auto* edit = new QLineEdit(m_form);
    place(edit, name, caption, row, col);
    return edit;
}

ButtonEdit* TForm_card_edit::addLookup(const QString& name, const QString& caption, int row, int col)
{
    auto* edit = new ButtonEdit(m_form);
    place(edit, name, caption, row, col);
    return edit;
}

QLineEdit* TForm_card_edit::addHidden(const QString& column)
{
    auto* edit = new QLineEdit(m_form);
    // Hidden fields are named "<column>_Edit" so the binding maps them to their column. They get
    // no label and no grid cell.
    edit->setObjectName(column + QStringLiteral("_Edit"));
    edit->hide();
    return edit;
}

QComboBox* TForm_card_edit::addList(const QString& column, const QString& caption, int row, int col)
{
    // Editable, so that the binding takes it, but only the list's items can be chosen.
    auto* combo = new QComboBox(m_form);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setReadOnly(true);
    place(combo, column + QStringLiteral("_ComboBox"), caption, row, col);
    return combo;
}

void TForm_card_edit::loadMember(const QString& code)
{
    common::DataSet member;
    OpenQuery(QStringLiteral("select * from s_hy_ren where bh=") + common::QuoteSql(code), member);
    // An unknown member code leaves the fields as they are.
    if (member.isEmpty()) return;
    applyMember(member);
    m_hyzjm->setText(member.text(u"zjm"));
}

void TForm_card_edit::pick(int lookupMode, void (TForm_card_edit::*apply)(const common::DataSet&))
{
    TForm_help help(this);
    help.setMode(lookupMode);
    // Cancelling the lookup, or accepting with no row chosen (recNo 0), changes nothing.
    if (help.exec() != QDialog::Accepted || help.rows().recNo() == 0) return;
    (this->*apply)(help.rows());
}

void TForm_card_edit::applyMember(const common::DataSet& row)
{
    m_xxbh->setText(row.text(u"bh").trimmed());
    m_mch->setText(row.text(u"mch").trimmed());
    m_sjtel->setText(row.text(u"sjtel").trimmed());
}

void TForm_card_edit::applyReferrer(const common::DataSet& row)
{
    // Stored as "code-name"; checkReferrer later takes the code from before the dash.
    m_jsr->setText(row.text(u"bh").trimmed() + QLatin1Char('-') + row.text(u"mch").trimmed());
}

void TForm_card_edit::applySalesperson(const common::DataSet& row)
{
    m_xsy->setText(row.text(u"bh").trimmed() + QLatin1Char('-') + row.text(u"mch").trimmed());
}

bool TForm_card_edit::batchCard() const
{
    // False with no list or no current row, so mode 7, which has no list, never counts as a batch
    // card.
    return m_list && m_list->recNo() > 0 && m_list->value(u"plflag").toInt() == 1;
}

void TForm_card_edit::readCardNumber()
{
    // Only the issuing modes with IC management on replace the number; otherwise F7 does nothing.
    if ((m_mode != 1 && m_mode != 7) || !m_icOn) return;
    m_bh->setText(ReadIcCardNumber());
}

void TForm_card_edit::checkReferrer(const QString& number, const QString& member)
{
    const QString referrer = m_jsr->text().trimmed();
    if (referrer.isEmpty()) return;
    // "1001-Li" gives "1001", while a value with no dash, such as "1001", is used whole as the
    // referrer's card number.
    const QString referrerNumber = referrer.contains(QLatin1Char('-')) ? CodeBeforeDash(referrer).trimmed() : referrer;
    common::DataSet card;
    OpenQuery(QStringLiteral("select xxbh from s_card where bh=") + common::QuoteSql(referrerNumber), card);
    // The referrer's member comes from its card row. An unknown card gives an empty member for the
    // comparison.
    if (ReferrerIsSelf(number, member, referrerNumber, card.text(u"xxbh")))
        refuse(m_jsr, QStringLiteral("介绍人不能是本人"));
}

void TForm_card_edit::save()
{
    const QString number = m_bh->text().trimmed();
    const QString member = m_xxbh->text().trimmed();
    const bool issuing = m_mode == 1 || m_mode == 7;

    // The mnemonics are set first so that validation and the insert or update both see them.
    m_cardzjm->setText(MemberMnemonic(number, m_mch->text()));
    m_hyzjm->setText(MemberMnemonic(member, m_mch->text()));
    {
        // The digest is what the column holds: a long password is no reason to refuse.
        PasswordDigestScope digest(m_mm);
        ValidateForm(kTable, m_form, kProfile);
    }
    // Checked before anything is written: a number the IC card cannot hold is never stored.
    if (issuing && m_icOn && !IcCardNumberFits(number))
        refuse(m_bh, QStringLiteral("IC卡卡号不能超过%1个字符").arg(kIcCardNumberMaxBytes));
    checkReferrer(number, member);
    // Only an issue from the register requires a limit. Elsewhere an empty limit passes and is
    // left empty.
    if (m_mode == 1 && m_maxje->text().trimmed().isEmpty()) refuse(m_maxje, QStringLiteral("每天限额不能为空"));
    // The daily limit goes to an integer column: only a whole number.
    if (const QString limit = m_maxje->text().trimmed(); !limit.isEmpty()) {
        // The field takes the canonical form, so the command carries that form rather than the
        // text as typed.
        const auto canonical = CanonicalInteger(limit);
        if (!canonical) refuse(m_maxje, QStringLiteral("每天限额必须输入整数"));
        m_maxje->setText(*canonical);
    }

    if (issuing) {
        issue(number);
    } else {
        update(number);
    }
    // Every failing check or write above abandons before this point, so only a card that was
    // written becomes the saved card.
    m_savedNumber = number;

    // Mode 5 closes. Mode 2 closes unless the card is a batch card. The issuing modes clear the
    // form and enable the three buttons for the card just saved.
    switch (m_mode) {
        case 5:
            accept();
            return;
        case 2:
            if (m_rechargeButton->isHidden()) {
                accept();
                return;
            }
            // A batch card: cleared for the recharge that pays its preset balance.
            resetForNextCard();
            m_rechargeButton->setEnabled(true);
            return;
        default:
            resetForNextCard();
            for (QPushButton* b : {m_rechargeButton, m_countButton, m_timeButton}) b->setEnabled(true);
            m_bh->setFocus();
            return;
    }
}

void TForm_card_edit::issue(const QString& number)
{
    // The issue date is today, set just before the insert is built from the form.
    m_rq->setText(common::DateText(QDate::currentDate()));
    // A duplicate number is refused before anything is written.
    if (CountWhere(kTable, QStringLiteral("bh=") + common::QuoteSql(number)) > 0)
        refuse(m_bh, QStringLiteral("编号不能重复！"));
    QString insert;
    {
        PasswordDigestScope digest(m_mm);
        insert = FormInsertSql(kTable, m_form, kProfile);
    }
    // A failed insert abandons with a message, so the IC card is never written for a row that does
    // not exist.
    if (!TryExecSql(insert)) common::AbandonWith(QStringLiteral("保存数据失败"));
    // The card is written after the row exists; a card that cannot be written takes the row
    // back out, so the issue happens whole or not at all.
    if (m_icOn && !common::Guarded([&] { WriteIcCard(number, QStringLiteral("0")); })) {
        // The ye=0 condition limits the removal to a row that still holds no balance.
        TryExecSql(QStringLiteral("delete from s_card where bh=%1 and ye=0").arg(common::QuoteSql(number)));
        common::Abandon();
    }
    // The register's row is refreshed only in mode 1 and only while its data set is open.
    if (m_mode == 1 && m_list && m_list->isOpen()) RefreshCardRow(*m_list, number, true);
}

void TForm_card_edit::update(const QString& number)
{
    // A batch card's IC card gets the balance the database holds, written before the row is
    // updated.
    if (m_mode == 2 && m_icOn && batchCard()) {
        common::DataSet card;
        OpenQuery(QStringLiteral("select ye from s_card where bh=") + common::QuoteSql(number), card);
        WriteIcCard(number, card.text(u"ye"));
    }
    // The column catalogue is read on every update; without it nothing is saved.
    const auto columns = TryReadCatalogue(ColumnCatalogueSql(kTable));
    if (!columns) common::AbandonWith(QStringLiteral("网络异常不能保存！"));
    // The state changes only through the register's state commands, which check what it was;
    // the stored password only when one was typed. A type change writes type and validity alone.
    const QList<CatalogueColumn> written =
        m_mode == 5
            ? onlyColumns(*columns, {QStringLiteral("type"), QStringLiteral("endrq")})
            : withoutColumns(*columns, m_passwordTyped ? QStringList{QStringLiteral("state")}
                                                       : QStringList{QStringLiteral("state"), QStringLiteral("mm")});
    QString command;
    {
        // Lists and boxes are written whatever the catalogue holds: leave them out explicitly.
        UnboundScope unbound(m_mode == 5 ? QList<QWidget*>{m_state, m_dzhflag} : QList<QWidget*>{m_state});
        // Opened after the unbinding and closed before it, so the password text returns first and
        // the names after.
        PasswordDigestScope digest(m_mm);
        // The where clause selects the card by number, and only the columns in written are set.
        command = FormUpdateSql(kTable, m_form, QStringLiteral("bh=") + common::QuoteSql(number), kProfile, written);
    }
    if (m_mode == 5) {
        // The change and its log row in one command: both or neither.
        command += QStringLiteral(
                       ";\ninsert into t_card_jl (bh,mch,czjl,rq,flag) values (%1,%2,'修改类型',getdate(),'修改类型')")
                       .arg(common::QuoteSql(number), common::QuoteSql(Sysinfo().czymch));
    }
    // A failure abandons before the refresh, so the row shown keeps its earlier values.
    if (!TryExecSql(command)) common::AbandonWith(QStringLiteral("更新数据失败"));
    if (m_list && m_list->isOpen()) RefreshCardRow(*m_list, number, false);
}

void TForm_card_edit::resetForNextCard()
{
    // After the form is cleared, the issue defaults return: the validity proposal, a limit of 0,
    // the company code and an untyped password.
    ClearForm(m_form, kProfile);
    m_endrq->setDate(defaultValidity());
    m_endrq->setChecked(false);
    m_maxje->setText(QStringLiteral("0"));
    m_gsbh->setText(Sysinfo().gsbh);
    m_passwordTyped = false;
    // The member of mode 7 stays: every card of this editor is for that member.
    if (m_mode == 7) common::Guarded([this] { loadMember(m_memberCode); });
}

void TForm_card_edit::readSavedCard(const QString& permission, common::DataSet& card)
{
    // Nothing happens without a saved card, or while the state shown is not active.
    if (m_savedNumber.isEmpty() || m_state->currentText() != QString::fromUtf8(kCardActive)) common::Abandon();
    if (!HasPermission(permission)) common::AbandonWith(QStringLiteral("你无权进行充值操作！"));
    OpenQuery(QStringLiteral("select * from s_card where bh=") + common::QuoteSql(m_savedNumber), card);
    if (card.isEmpty()) common::Abandon();
}

void TForm_card_edit::recharge()
{
    common::DataSet card;
    readSavedCard(QStringLiteral("会员卡充值"), card);
    // Paying a batch card's preset balance: from the edit of such a card, or while the
    // register's current row is one.
    const bool batch = m_mode == 2 || batchCard();
    // Balance, member and mnemonics come from the row just read, not from the form, which has been
    // cleared by then.
    TForm_chzh dialog(RechargeCard{m_savedNumber, card.text(u"ye"), card.text(u"xxbh").trimmed(), card.text(u"cardzjm"),
                                   card.text(u"hyzjm")},
                      batch ? RechargeMode::BatchCard : RechargeMode::Normal, this);
    dialog.exec();
    if (dialog.saved()) {
        // One recharge per saved card: after a saved recharge the button stays off.
        m_rechargeButton->setEnabled(false);
        // A batch card's balance was preset at issue and its payment does not add to it: the row
        // shows what the database holds.
        if (batch && m_list && m_list->isOpen()) RefreshCardRow(*m_list, m_savedNumber, false);
    }
    // The editor closes after the recharge dialog, whether or not the recharge was saved.
    accept();
}

void TForm_card_edit::buyPackage(const QString& permission)
{
    common::DataSet card;
    readSavedCard(permission, card);
    const PackageCard package{m_savedNumber, card.text(u"xxbh").trimmed(), card.text(u"cardzjm"), card.text(u"hyzjm"),
                              card.text(u"ye")};
    // The permission text also chooses the window: the count package for "购置限次卡" and the time
    // package for anything else.
    if (permission == QStringLiteral("购置限次卡")) {
        TForm_xcsp window(package, this);
        window.exec();
    } else {
        TForm_spxs window(package, this);
        window.exec();
    }
    // The editor closes once the package window is done.
    accept();
}

void TForm_card_edit::buyCountPackage()
{
    buyPackage(QStringLiteral("购置限次卡"));
}

void TForm_card_edit::buyTimePackage()
{
    buyPackage(QStringLiteral("购置限时卡"));
}

void TForm_card_edit::keyPressEvent(QKeyEvent* event)
{
    // Save and cancel keys are handled first. F7 reads the card number inside a guard. F11 toggles
    // the discount box only while it is enabled, which it is not in mode 5. Every other key goes
    // to QDialog.
    if (PressSaveCancelKey(event, m_saveButton, m_cancelButton)) return;
    switch (event->key()) {
        case Qt::Key_F7:
            common::Guarded([this] { readCardNumber(); });
            return;
        case Qt::Key_F11:
            if (m_dzhflag->isEnabled()) m_dzhflag->toggle();
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace client
