/*
 * Builds and runs the staff editor dialog. On the left is a form of bound fields; on the right are
 * a password field and a permission tree that the save writes itself. open reloads the branch and
 * department lists and, in mode 2, fills the form from the list's current row and ticks the
 * permissions stored in s_czy_qx for previousCode. save checks dates, fields and code uniqueness,
 * computes the password digest and builds an insert or update of s_czy. It sends that statement
 * with the password and permissions as one command, then refreshes the list row from v_s_czy. In
 * mode 2 the dialog closes after saving; in mode 1 it clears for the next entry.
 */
#include "client/masterdata/tform_ren.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/core/bindwidgets.h"
#include "client/core/inputhelpers.h"
#include "client/core/okcanceldialog.h"
#include "client/core/params.h"
#include "client/core/pinyin.h"
#include "client/core/remotecommands.h"
#include "client/masterdata/permissions.h"
#include "client/masterdata/staffrules.h"
#include "client/members/lunar.h"
#include "common/dataset.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

// Coded binding is used for filling, inserting, updating and clearing the form; only ValidateForm
// uses Plain.
constexpr BindProfile kProfile = BindProfile::Coded;

}  // namespace

TForm_ren::TForm_ren(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("编辑人员"));
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("form"));
    auto* fields = new QFormLayout(m_form);
    // Adds a labelled row: the label is named after the column, such as "bh_Label", and the widget
    // gets the given object name, which field() and setLunarNames look it up by.
    auto row = [&](const char* column, const char* caption, QWidget* w, const char* name) {
        auto* label = new QLabel(QString::fromUtf8(caption), m_form);
        label->setObjectName(QString::fromLatin1(column) + QStringLiteral("_Label"));
        w->setObjectName(QString::fromLatin1(name));
        fields->addRow(label, w);
        return w;
    };
    auto* code = static_cast<QLineEdit*>(row("bh", "编    号：", new QLineEdit(m_form), "bh_Edit"));
    auto* name = static_cast<QLineEdit*>(row("mch", "姓    名：", new QLineEdit(m_form), "mch_Edit"));
    // The hidden mnemonic is recomputed by the name's textChanged handler below.
    auto* mnemonic = new QLineEdit(m_form);
    mnemonic->setObjectName(QStringLiteral("zjm_Edit"));
    mnemonic->hide();
    m_branch = static_cast<QComboBox*>(row("gsbh", "分支机构：", new QComboBox(m_form), "gsbh_edit"));
    m_branch->setEditable(true);
    m_department = static_cast<QComboBox*>(row("depbh", "部    门：", new QComboBox(m_form), "depbh_edit"));
    m_department->setEditable(true);
    auto* sex = static_cast<QComboBox*>(row("sex", "性    别：", new QComboBox(m_form), "sex_ComboBox"));
    sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    row("tel", "联系方式：", new QLineEdit(m_form), "tel_Edit");
    // Starts at 0, and save puts 0 back if it was cleared.
    auto* limit =
        static_cast<QLineEdit*>(row("qdje", "签单金额：", new QLineEdit(QStringLiteral("0"), m_form), "qdje_Edit"));
    NumberKeyFilter::install(limit, 2);
    auto* birth = static_cast<QLineEdit*>(row("birth", "出生日期：", new QLineEdit(m_form), "birth_Edit"));
    MakeMaskedDateEdit(birth);
    row("birthflag", "阴历", new QCheckBox(QStringLiteral("阴历"), m_form), "birthflag_CheckBox");
    auto* anniversary = static_cast<QLineEdit*>(row("jnrq", "纪 念 日：", new QLineEdit(m_form), "jnrq_Edit"));
    MakeMaskedDateEdit(anniversary);
    row("jnrqflag", "阴历", new QCheckBox(QStringLiteral("阴历"), m_form), "jnrqflag_CheckBox");
    // The lunar names of the two dates, computed at saving, never typed.
    for (const char* column : {"birthm", "birthd", "birthyl", "jnrqm", "jnrqd", "jnrqyl"}) {
        auto* hidden = new QLineEdit(m_form);
        hidden->setObjectName(QString::fromLatin1(column) + QStringLiteral("_Edit"));
        hidden->hide();
    }
    // Toggling this box enables or disables the permission tree and the all-box through
    // operatorToggled.
    m_operator =
        static_cast<QCheckBox*>(row("flag", "", new QCheckBox(QStringLiteral("操作员标识"), m_form), "flag_CheckBox"));
    fields->addRow(new QLabel(QStringLiteral("注：按F11选择"), m_form));

    // The password and the permissions are written by the save itself, never by the binding.
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    auto* pwRow = new QHBoxLayout;
    pwRow->addWidget(new QLabel(QStringLiteral("密    码："), side));
    m_password = new QLineEdit(side);
    m_password->setObjectName(QStringLiteral("mm_Edit"));
    m_password->setEchoMode(QLineEdit::Password);
    pwRow->addWidget(m_password);
    sideLayout->addLayout(pwRow);
    auto* rights = new QGroupBox(QStringLiteral("操作权限"), side);
    auto* rightsLayout = new QVBoxLayout(rights);
    m_all = new QCheckBox(QStringLiteral("权限"), rights);
    m_all->setObjectName(QStringLiteral("qx_CheckBox"));
    m_tree = new QTreeWidget(rights);
    m_tree->setObjectName(QStringLiteral("qx_Tree"));
    FillPermissionTree(m_tree);
    rightsLayout->addWidget(m_all);
    rightsLayout->addWidget(m_tree);
    sideLayout->addWidget(rights);

    m_save = new QPushButton(QStringLiteral("保存(F2)"), this);
    m_save->setObjectName(QStringLiteral("save_Button"));
    m_cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto* body = new QHBoxLayout;
    body->addWidget(m_form);
    body->addWidget(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);

    birth->installEventFilter(this);
    anniversary->installEventFilter(this);
    setTabOrder(m_password, birth);
    setTabOrder(birth, anniversary);
    setTabOrder(anniversary, m_operator);
    InstallEnterToNext(this);
    // Every line edit found at this point gets the common::QuoteRefusal filter. That includes the
    // hidden ones, the password and the line edits inside the two editable combos; line edits
    // created later do not get it.
    for (QLineEdit* e : findChildren<QLineEdit*>()) e->installEventFilter(common::QuoteRefusal::instance());

    // The new mnemonic is the trimmed code followed by the initials of the trimmed name.
    connect(name, &QLineEdit::textChanged, this, [code, name, mnemonic] {
        mnemonic->setText(code->text().trimmed() + PinyinInitials(name->text().trimmed()));
    });
    // activated fires only on a user choice, so filling the combo in open does not reload
    // departments. Picking a branch narrows the department list to that branch's code.
    connect(m_branch, &QComboBox::activated, this,
            common::Guard([this] { loadDepartments(CodeBeforeDash(m_branch->currentText())); }));
    connect(m_operator, &QCheckBox::toggled, this, [this](bool on) { operatorToggled(on); });
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) { SetAllPermissions(m_tree, on); });
    connect(m_save, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts with the tree and the all-box disabled and unticked until the operator box is ticked.
    operatorToggled(false);
}

void TForm_ren::open(common::DataSet* list, const EditContext& context)
{
    m_list = list;
    m_context = context;
    // Both lists are reloaded on every open; the department list here holds all departments, not
    // those of one branch.
    common::DataSet branches;
    OpenQuery(QStringLiteral("select bh,mch from s_gs order by bh"), branches);
    m_branch->clear();
    FillCodeNameList(branches, m_branch);
    common::DataSet departments;
    OpenQuery(QStringLiteral("select bh,mch from s_dep order by bh"), departments);
    m_department->clear();
    FillCodeNameList(departments, m_department);
    // No selection by default: in mode 1 both combos stay blank, and in mode 2 their edit texts
    // are set below.
    m_branch->setCurrentIndex(-1);
    m_department->setCurrentIndex(-1);
    // Anything but mode 2 with a list stops here, leaving the blank form.
    if (context.mode != 2 || !list) return;
    FillFormFromRow(*list, m_form, kProfile);
    // The view gives branch and department already as "code-name".
    m_branch->setEditText(list->text(u"gsbh").isEmpty() ? QString() : list->text(u"gsbhmch"));
    m_department->setEditText(list->text(u"depbh").isEmpty() ? QString() : list->text(u"depbhmch"));
    m_password->clear();
    // Set before the permissions are ticked, because turning the box off runs operatorToggled,
    // which clears the whole tree.
    m_operator->setChecked(list->value(u"flag").toInt() == 1);
    common::DataSet granted;
    // Permissions are read for previousCode, the code the row had when opened, and the mch value
    // of each granted row is passed to TickPermissions.
    OpenQuery(QStringLiteral("select * from s_czy_qx where bh=") + common::QuoteSql(context.previousCode), granted);
    QStringList names;
    for (int r = 0; r < granted.recordCount(); ++r) names << granted.text(r, granted.fieldIndex(u"mch"));
    TickPermissions(m_tree, names);
}

void TForm_ren::setLunarNames(const QString& column)
{
    // The object names come from the column prefix: "birth" gives birthflag_CheckBox and
    // birth_Edit, and birthm_Edit, birthd_Edit and birthyl_Edit for the results.
    auto* flag = findChild<QCheckBox*>(column + QStringLiteral("flag_CheckBox"));
    const auto date =
        common::ParseDateText(MaskedDateText(findChild<QLineEdit*>(column + QStringLiteral("_Edit"))).trimmed());
    // An unticked box or an unparsable date leaves the hidden lunar fields as they were.
    if (!flag->isChecked() || !date) return;
    findChild<QLineEdit*>(column + QStringLiteral("m_Edit"))->setText(LunarMonthName(*date));
    findChild<QLineEdit*>(column + QStringLiteral("d_Edit"))->setText(LunarDayName(*date));
    findChild<QLineEdit*>(column + QStringLiteral("yl_Edit"))->setText(LunarJoinedName(*date));
}

void TForm_ren::loadDepartments(const QString& branchCode)
{
    common::DataSet departments;
    // The branch code is quoted into the filter; the department list is replaced and left without
    // a selection.
    OpenQuery(QStringLiteral("select bh,mch from s_dep where gsbh=%1 order by bh").arg(common::QuoteSql(branchCode)),
              departments);
    m_department->clear();
    FillCodeNameList(departments, m_department);
    m_department->setCurrentIndex(-1);
}

void TForm_ren::operatorToggled(bool on)
{
    m_tree->setEnabled(on);
    m_all->setEnabled(on);
    // Turning the box off also unticks every permission and the all-box, so a non-operator is
    // saved with nothing ticked.
    if (!on) {
        SetAllPermissions(m_tree, false);
        m_all->setChecked(false);
    }
}

void TForm_ren::save()
{
    // A date that CheckDateField rejects abandons the save before any other check.
    for (const char* name : {"birth_Edit", "jnrq_Edit"})
        if (!CheckDateField(field<QLineEdit>(name), QStringLiteral("无效日期"))) common::Abandon();
    // Set before the statements are built, so the hidden lunar columns go out with the row.
    setLunarNames(QStringLiteral("birth"));
    setLunarNames(QStringLiteral("jnrq"));
    auto* limit = field<QLineEdit>("qdje_Edit");
    // An empty signing limit becomes 0 before validation.
    if (limit->text().trimmed().isEmpty()) limit->setText(QStringLiteral("0"));
    ValidateForm(QStringLiteral("s_czy"), m_form, BindProfile::Plain);
    auto* codeField = field<QLineEdit>("bh_Edit");
    const QString code = codeField->text().trimmed();
    // The lookup runs only when the code differs from previousCode, so an edit that keeps its own
    // code is not refused.
    if (code != m_context.previousCode &&
        CountWhere(QStringLiteral("s_czy"), QStringLiteral("bh=") + common::QuoteSql(code)) > 0) {
        common::Dialogs::message(QStringLiteral("编号不能重复！"));
        codeField->setFocus();
        common::Abandon();
    }
    // The typed password is passed with the mode and with the digest of the default password
    // parameter.
    const auto digest = StaffPasswordDigest(m_context.mode, m_password->text(),
                                            DefaultPasswordDigest(ParamText(kDefaultPasswordParam)));
    QString rowStatement;
    if (m_context.mode == 1) {
        rowStatement = FormInsertSql(QStringLiteral("s_czy"), m_form, kProfile);
    } else {
        // An update needs the table's column list; failing to read it abandons before anything is
        // written.
        const auto columns = TryReadCatalogue(ColumnCatalogueSql(QStringLiteral("s_czy")));
        if (!columns) common::AbandonWith(QStringLiteral("网络异常不能保存！"));
        rowStatement = FormUpdateSql(QStringLiteral("s_czy"), m_form,
                                     QStringLiteral("bh=") + common::QuoteSql(m_context.previousCode), kProfile, *columns);
    }
    // Row, password and permissions go in one statement; a failure abandons before the list is
    // touched.
    if (!TryExecSql(StaffSaveSql(rowStatement, code, digest, m_operator->isChecked(), TickedPermissions(m_tree))))
        common::AbandonWith(QStringLiteral("保存失败!"));
    if (m_list) {
        // The list shows the view's columns, so it is read again rather than patched.
        common::DataSet fresh;
        // If the re-read fails or finds no row, the list is left unchanged.
        if (TryOpenQuery(QStringLiteral("select * from v_s_czy where bh=") + common::QuoteSql(code), fresh) &&
            !fresh.isEmpty()) {
            if (m_context.mode == 1)
                m_list->append();
            else
                m_list->edit();
            // Only fields the list also has are copied, so extra view columns are ignored.
            for (const QString& f : fresh.fieldNames())
                if (m_list->fieldIndex(f) >= 0) m_list->setValue(f, fresh.value(f));
            m_list->post();
        }
    }
    // An edit closes the dialog. An add clears the form for the next staff member instead, and
    // unticking the operator box there also clears the tree through operatorToggled.
    if (m_context.mode == 2) {
        accept();
        return;
    }
    ClearForm(m_form, kProfile);
    limit->setText(QStringLiteral("0"));
    m_password->clear();
    m_operator->setChecked(false);
    m_all->setChecked(false);
    codeField->setFocus();
}

bool TForm_ren::eventFilter(QObject* watched, QEvent* event)
{
    // On leaving a date field with unacceptable text, the check is queued rather than run inside
    // the focus-out. Its message and refocus then happen after Qt finishes moving focus, and the
    // event itself still reaches QDialog.
    if (event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit &&
            (edit->objectName() == QLatin1String("birth_Edit") || edit->objectName() == QLatin1String("jnrq_Edit")) &&
            !DateFieldAcceptable(edit->text()))
            QMetaObject::invokeMethod(
                this, [edit] { CheckDateField(edit, QStringLiteral("无效日期")); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_ren::keyPressEvent(QKeyEvent* event)
{
    // PressSaveCancelKey gets the first chance with the save and cancel buttons. F11 then toggles
    // the operator box, which runs operatorToggled.
    if (PressSaveCancelKey(event, m_save, m_cancel)) return;
    switch (event->key()) {
        case Qt::Key_F11:
            m_operator->toggle();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace client
