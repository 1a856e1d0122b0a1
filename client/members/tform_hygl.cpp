/*
 * Builds and runs the member editor dialog for adding (mode 1), editing the list's current row
 * (mode 2) or viewing (mode 3). The constructor lays out fields in the form group box, a photo
 * panel, a custom-field grid and buttons. Each field is named after its column with a suffix, such
 * as bh_Edit or sex_ComboBox. load runs once, on the first show; it fills the nation and
 * document-type lists, builds one grid row per custom item and shows the stored photo. save checks
 * the form and sends the member row, the custom values and the photo as one SQL text joined by
 * ";\n". It then mirrors the result into the list and stores any typed list values. Card issue and
 * fingerprint enrolment go through two process-wide callbacks installed by other windows.
 */
#include "client/members/tform_hygl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/core/bindwidgets.h"
#include "client/core/formbinding.h"
#include "client/core/inputhelpers.h"
#include "client/core/pinyin.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/members/lunar.h"
#include "client/members/memberhelpers.h"
#include "client/members/tform_photo.h"
#include "common/dataset.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

namespace {

// Every binding call in this file passes this profile, so filling, checking, SQL building, posting
// and clearing all work on the same set of widgets.
constexpr BindProfile kProfile = BindProfile::Coded;
const QString kTable = QStringLiteral("s_hy_ren");

// A function-local static holds each callback; an empty std::function means no such feature has
// been provided.
MemberCodeAction& cardIssueAction()
{
    static MemberCodeAction action;
    return action;
}

MemberCodeAction& fingerprintAction()
{
    static MemberCodeAction action;
    return action;
}

// Shows the warning, moves the focus to the offending field when one is given, then calls
// common::Abandon. save writes no further handling after a refusal.
void refuse(QWidget* field, const QString& text)
{
    common::Dialogs::message(text, QStringLiteral("提示"), common::DialogIcon::Warning);
    if (field) field->setFocus();
    common::Abandon();
}

}  // namespace

// Example: code " A01 " gives "A01" with the name's pinyin initials appended directly after it,
// with no separator.
QString MemberMnemonic(const QString& code, const QString& name)
{
    return code.trimmed() + PinyinInitials(name.trimmed());
}

void SetMemberCardIssueAction(MemberCodeAction action)
{
    cardIssueAction() = std::move(action);
}
// The fingerprint button reads this callback only in the constructor, so windows already open keep
// their enabled state.
void SetMemberFingerprintAction(MemberCodeAction action)
{
    fingerprintAction() = std::move(action);
}

// All widgets exist before any data is read. The list's row is copied into the form at the end of
// the constructor, while value lists and custom rows wait for load.
TForm_hygl::TForm_hygl(int mode, common::DataSet* list, QWidget* parent, const QString& code)
    : QDialog(parent), m_mode(mode), m_list(list)
{
    setObjectName(QStringLiteral("Form_hygl"));
    setWindowTitle(QStringLiteral("会员管理"));

    m_form = new QGroupBox(QStringLiteral("基本信息"), this);
    m_form->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(m_form);
    // addEdit and addCombo place the caption in column col and the field in col + 1, so the pairs
    // fill grid columns 0–1 and 2–3; column 4 is left for the photo.
    m_bh = addEdit(QStringLiteral("bh"), QStringLiteral("会员编号："), 0, 0);
    m_mch = addEdit(QStringLiteral("mch"), QStringLiteral("姓    名："), 0, 2);
    m_sex = addCombo(QStringLiteral("sex"), QStringLiteral("性    别："), 1, 0, false);
    // The sex list is fixed and not editable, so only these two values can be chosen.
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_nation = addCombo(QStringLiteral("nation"), QStringLiteral("民    族："), 1, 2, true);
    m_birth = addEdit(QStringLiteral("birth"), QStringLiteral("出生日期："), 2, 0);
    // setLunarNames reads these masked date fields through MaskedDateText rather than text().
    MakeMaskedDateEdit(m_birth);
    m_birthflag = new QCheckBox(QStringLiteral("阴历"), m_form);
    m_birthflag->setObjectName(QStringLiteral("birthflag_CheckBox"));
    grid->addWidget(m_birthflag, 2, 2);
    m_jnrq = addEdit(QStringLiteral("jnrq"), QStringLiteral("纪 念 日："), 3, 0);
    MakeMaskedDateEdit(m_jnrq);
    m_jnrqflag = new QCheckBox(QStringLiteral("阴历"), m_form);
    m_jnrqflag->setObjectName(QStringLiteral("jnrqflag_CheckBox"));
    grid->addWidget(m_jnrqflag, 3, 2);
    m_zhj = addCombo(QStringLiteral("zhj"), QStringLiteral("证件类型："), 4, 0, true);
    addEdit(QStringLiteral("zhjvalue"), QStringLiteral("证件号码："), 4, 2);
    addEdit(QStringLiteral("gdtel"), QStringLiteral("固定电话："), 5, 0);
    addEdit(QStringLiteral("sjtel"), QStringLiteral("手    机："), 5, 2);
    QLineEdit* address = addEdit(QStringLiteral("address"), QStringLiteral("地    址："), 6, 0);
    // Adding the address edit again spans it across columns 1 to 3; its caption stays in column 0.
    grid->addWidget(address, 6, 1, 1, 3);
    m_zwflag = new QCheckBox(QStringLiteral("指纹验证"), m_form);
    m_zwflag->setObjectName(QStringLiteral("zwflag_CheckBox"));
    grid->addWidget(m_zwflag, 7, 1);
    // Computed at save or set by the window, never typed.
    m_zjm = addHidden(QStringLiteral("zjm"));
    // These are the lunar month, day and joined-name columns for both dates. setLunarNames finds
    // them by name, for example "birth" + "m_Edit" gives birthm_Edit.
    for (const char* column : {"birthm", "birthd", "birthyl", "jnrqm", "jnrqd", "jnrqyl"})
        addHidden(QString::fromLatin1(column));
    // gsbh receives this workstation's branch in add mode; rq receives today's date when a member
    // is inserted.
    m_gsbh = addHidden(QStringLiteral("gsbh"));
    m_rq = addHidden(QStringLiteral("rq"));

    // The photo sits in a panel of its own, so that the binding never takes it for a field.
    auto* photoPanel = new QWidget(m_form);
    auto* photoLayout = new QVBoxLayout(photoPanel);
    m_photo = new QLabel(photoPanel);
    m_photo->setObjectName(QStringLiteral("photo_Image"));
    // showPhoto scales every picture to this fixed 120×150 size while keeping its aspect ratio.
    m_photo->setFixedSize(120, 150);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setAlignment(Qt::AlignCenter);
    photoLayout->addWidget(m_photo);
    auto* photoButtons = new QHBoxLayout;
    m_browse = new QPushButton(QStringLiteral("浏览"), photoPanel);
    m_browse->setObjectName(QStringLiteral("ll_Button"));
    m_shoot = new QPushButton(QStringLiteral("拍照"), photoPanel);
    m_shoot->setObjectName(QStringLiteral("pz_Button"));
    photoButtons->addWidget(m_browse);
    photoButtons->addWidget(m_shoot);
    photoLayout->addLayout(photoButtons);
    grid->addWidget(photoPanel, 0, 4, 8, 1);

    auto* customBox = new QGroupBox(QStringLiteral("自定义项目"), this);
    customBox->setObjectName(QStringLiteral("GroupBox2"));
    // The grid has two columns: the read-only item name and the editable content. load fills its
    // rows.
    m_custom = new QTableWidget(0, 2, customBox);
    m_custom->setObjectName(QStringLiteral("zdy_Grid"));
    m_custom->setHorizontalHeaderLabels({QStringLiteral("项目名称"), QStringLiteral("内容")});
    m_custom->horizontalHeader()->setStretchLastSection(true);
    m_custom->verticalHeader()->hide();
    // eventFilter turns Enter in the grid into a move to the next row.
    m_custom->installEventFilter(this);
    auto* customLayout = new QVBoxLayout(customBox);
    customLayout->addWidget(m_custom);

    m_saveButton = new QPushButton(QStringLiteral("保存(F2)"), this);
    m_saveButton->setObjectName(QStringLiteral("save_Button"));
    m_cancelButton = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancelButton->setObjectName(QStringLiteral("cl_Button"));
    m_cardButton = new QPushButton(QStringLiteral("发卡"), this);
    m_cardButton->setObjectName(QStringLiteral("fk_Button"));
    // A card can be issued only for a member just added. save enables this button after an add if
    // a card callback exists.
    m_cardButton->setEnabled(false);
    m_fingerButton = new QPushButton(QStringLiteral("采集指纹"), this);
    m_fingerButton->setObjectName(QStringLiteral("cjzw_Button"));
    // The button is enabled only if a fingerprint callback was set before this window was built.
    m_fingerButton->setEnabled(static_cast<bool>(fingerprintAction()));
    m_note = new QLabel(QStringLiteral("注：按F11选择出生日期阴历    F12选择纪念日阴历 "), this);
    m_note->setObjectName(QStringLiteral("Label_note"));
    // With auto-default off, Enter on a focused button never clicks it as the dialog's default.
    for (QPushButton* b : {m_saveButton, m_cancelButton, m_cardButton, m_fingerButton, m_browse, m_shoot})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_note);
    buttons->addStretch();
    for (QPushButton* b : {m_cardButton, m_fingerButton, m_saveButton, m_cancelButton}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form);
    layout->addWidget(customBox);
    layout->addLayout(buttons);

    // The handlers that can refuse run through common::Guard; cancel and the date checks are
    // connected directly.
    connect(m_saveButton, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cardButton, &QPushButton::clicked, this, common::Guard([this] { issueCard(); }));
    connect(m_fingerButton, &QPushButton::clicked, this, common::Guard([this] { enrolFingerprint(); }));
    connect(m_browse, &QPushButton::clicked, this, common::Guard([this] { browsePhoto(); }));
    connect(m_shoot, &QPushButton::clicked, this, common::Guard([this] { takePhoto(); }));
    connect(m_birth, &QLineEdit::editingFinished, this,
            [this] { CheckDateField(m_birth, QStringLiteral("出生日期不合理")); });
    connect(m_jnrq, &QLineEdit::editingFinished, this,
            [this] { CheckDateField(m_jnrq, QStringLiteral("纪念日不合理")); });
    // A value typed into a free-entry list joins that list at save.
    connect(m_nation->lineEdit(), &QLineEdit::textEdited, this, [this] { m_nationTyped = true; });
    connect(m_zhj->lineEdit(), &QLineEdit::textEdited, this, [this] { m_zhjTyped = true; });
    // findChildren searches recursively, so this filter also goes onto the hidden edits and onto
    // the line edits inside the editable combo boxes.
    for (QLineEdit* e : m_form->findChildren<QLineEdit*>()) e->installEventFilter(common::QuoteRefusal::instance());
    InstallEnterToNext(this);

    // View mode hides every control that could change data and fixes the photo. Without a list, it
    // reads the member named by code into a data set of its own.
    if (m_mode == 3) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_saveButton, m_cancelButton, m_zwflag, m_fingerButton,
                                                          m_cardButton, m_note})
            w->hide();
        m_browse->setEnabled(false);
        m_shoot->setEnabled(false);
        if (!m_list && !code.isEmpty()) {
            m_own = std::make_unique<common::DataSet>();
            common::Guarded([&] {
                OpenQuery(QStringLiteral("select * from v_hy_ren where bh=") + common::QuoteSql(code), *m_own);
            });
            // m_own keeps that data set alive for the window's lifetime; m_list points into it
            // from here on.
            m_list = m_own.get();
        }
    }
    // A current row exists only when recNo is positive, and add mode ignores it. m_oldCode keeps
    // the code as loaded, so save updates the right row even after bh is changed.
    if (m_mode != 1 && m_list && m_list->recNo() > 0) {
        m_oldCode = m_list->text(QStringLiteral("bh")).trimmed();
        FillFormFromRow(*m_list, m_form, kProfile);
        // A member whose used flag is set keeps its code fixed.
        if (m_list->value(QStringLiteral("used")).toBool()) m_bh->setEnabled(false);
    }
    // This snapshot of the fingerprint box lets save refuse to untick a box that was ticked when
    // the window opened.
    m_zwAtOpen = m_zwflag->isChecked();
}

TForm_hygl::~TForm_hygl() = default;

// The static_cast needs m_form's layout to be the grid set in the constructor, so call this only
// after that grid exists.
QLineEdit* TForm_hygl::addEdit(const QString& column, const QString& caption, int row, int col)
{
    auto* label = new QLabel(caption, m_form);
    label->setObjectName(column + QStringLiteral("_Label"));
    auto* edit = new QLineEdit(m_form);
    edit->setObjectName(column + QStringLiteral("_Edit"));
    auto* grid = static_cast<QGridLayout*>(m_form->layout());
    grid->addWidget(label, row, col);
    grid->addWidget(edit, row, col + 1);
    return edit;
}

// The edit has no caption and no grid cell, but it is a child of m_form, so form-wide lookups such
// as findChild still find it.
QLineEdit* TForm_hygl::addHidden(const QString& column)
{
    auto* edit = new QLineEdit(m_form);
    edit->setObjectName(column + QStringLiteral("_Edit"));
    edit->hide();
    return edit;
}

// NoInsert stops typing from adding items by itself; saveValueList adds a typed value only after a
// successful save.
QComboBox* TForm_hygl::addCombo(const QString& column, const QString& caption, int row, int col, bool editable)
{
    auto* label = new QLabel(caption, m_form);
    label->setObjectName(column + QStringLiteral("_Label"));
    auto* combo = new QComboBox(m_form);
    combo->setObjectName(column + QStringLiteral("_ComboBox"));
    combo->setEditable(editable);
    if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
    auto* grid = static_cast<QGridLayout*>(m_form->layout());
    grid->addWidget(label, row, col);
    grid->addWidget(combo, row, col + 1);
    return combo;
}

// The list's items are the s_cs_zhi rows whose bh equals list: 1 for nation and 2 for document
// type here. The current text survives the clear, so an earlier value is kept.
void TForm_hygl::fillValueList(QComboBox* combo, int list)
{
    common::DataSet rows;
    OpenQuery(QStringLiteral("select bh,mch from s_cs_zhi where bh=%1").arg(list), rows);
    const QString current = combo->currentText();
    combo->clear();
    for (int r = 0; r < rows.recordCount(); ++r) combo->addItem(rows.text(r, rows.fieldIndex(u"mch")));
    combo->setEditText(current);
}

void TForm_hygl::load()
{
    // The flag is set first, so a later show never repeats load even if a query below fails.
    m_loaded = true;
    fillValueList(m_nation, 1);
    fillValueList(m_zhj, 2);
    // This is the same test as the constructor's. When editing, the list's values replace the
    // defaults "汉" and "身份证".
    const bool editing = m_mode != 1 && m_list && m_list->recNo() > 0;
    if (editing) {
        m_nation->setEditText(m_list->text(u"nation"));
        m_zhj->setEditText(m_list->text(u"zhj"));
    } else {
        m_nation->setEditText(QStringLiteral("汉"));
        m_zhj->setEditText(QStringLiteral("身份证"));
    }

    // Each s_zdy_xm item name is also a column of the member row, so when editing, the content is
    // read from the list field with that name.
    common::DataSet fields;
    OpenQuery(QStringLiteral("select * from s_zdy_xm"), fields);
    m_custom->setRowCount(0);
    for (int r = 0; r < fields.recordCount(); ++r) {
        const QString name = fields.text(r, fields.fieldIndex(u"mch")).trimmed();
        const int row = m_custom->rowCount();
        m_custom->insertRow(row);
        auto* caption = new QTableWidgetItem(name);
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        m_custom->setItem(row, 0, caption);
        m_custom->setItem(row, 1, new QTableWidgetItem(editing ? m_list->text(name) : QString()));
    }

    // A new member gets the workstation's branch. Otherwise the stored photo is looked up by the
    // loaded code, and its gsh text (name plus extension, as save writes it) gives the format
    // hint.
    if (m_mode == 1) {
        m_gsbh->setText(Sysinfo().gsbh);
    } else if (!m_oldCode.isEmpty()) {
        common::DataSet photo;
        OpenQuery(QStringLiteral("select * from S_ren_photo where bh=") + common::QuoteSql(m_oldCode), photo);
        if (photo.recordCount() > 0)
            showPhoto(photo.value(u"photo").toByteArray(), PhotoFormatHint(photo.text(u"gsh")));
    }
    m_zwAtOpen = m_zwflag->isChecked();
}

void TForm_hygl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) common::Guarded([this] { load(); });
}

// The search compares the captions by exact text, and the first matching row is used.
bool TForm_hygl::setCustomValue(const QString& name, const QString& value)
{
    for (int r = 0; r < m_custom->rowCount(); ++r) {
        if (m_custom->item(r, 0)->text() != name) continue;
        m_custom->item(r, 1)->setText(value);
        return true;
    }
    return false;
}

QString TForm_hygl::customValue(const QString& name) const
{
    for (int r = 0; r < m_custom->rowCount(); ++r)
        if (m_custom->item(r, 0)->text() == name) return m_custom->item(r, 1)->text();
    return {};
}

// The work is done only for dates marked lunar that parse; otherwise the hidden name fields keep
// their old values. The three hidden edits must exist, as the constructor creates them.
void TForm_hygl::setLunarNames(QLineEdit* date, QCheckBox* flag, const QString& column)
{
    if (!flag->isChecked()) return;
    const auto d = common::ParseDateText(MaskedDateText(date).trimmed());
    if (!d) return;
    m_form->findChild<QLineEdit*>(column + QStringLiteral("yl_Edit"))->setText(LunarJoinedName(*d));
    m_form->findChild<QLineEdit*>(column + QStringLiteral("m_Edit"))->setText(LunarMonthName(*d));
    m_form->findChild<QLineEdit*>(column + QStringLiteral("d_Edit"))->setText(LunarDayName(*d));
}

// Builds one update that sets each named custom column, with the name quoted by QuoteIdentifier
// and the value by QuoteSql. Rows with an empty name are skipped. With no named items it returns
// an empty string and save adds no statement.
QString TForm_hygl::customSql(const QString& code) const
{
    QStringList sets;
    for (int r = 0; r < m_custom->rowCount(); ++r) {
        const QString name = m_custom->item(r, 0)->text().trimmed();
        if (name.isEmpty()) continue;
        sets << QuoteIdentifier(name) + QLatin1Char('=') + common::QuoteSql(m_custom->item(r, 1)->text());
    }
    if (sets.isEmpty()) return {};
    return QStringLiteral("update s_hy_ren set %1 where bh=%2")
        .arg(sets.join(QLatin1Char(',')), common::QuoteSql(code));
}

void TForm_hygl::save()
{
    // View mode never saves, even when save is called directly. Running load first makes sure the
    // value lists and custom rows exist.
    if (m_mode == 3) return;
    if (!m_loaded) load();
    // A pending edit in the custom grid counts.
    // (Moving the focus away closes the cell editor, which hands its text to the item.)
    if (QWidget* focus = QApplication::focusWidget(); focus && m_custom->isAncestorOf(focus)) m_saveButton->setFocus();

    // The dates again: F2 pressed while still in a date field never left it.
    if (!DateFieldAcceptable(m_birth->text())) refuse(m_birth, QStringLiteral("出生日期不合理"));
    if (!DateFieldAcceptable(m_jnrq->text())) refuse(m_jnrq, QStringLiteral("纪念日不合理"));
    // code is the new code; m_oldCode still identifies the stored row.
    const QString code = m_bh->text().trimmed();
    // The mnemonic and lunar names go into hidden fields before validation, so they are checked
    // and written with the rest of the form.
    m_zjm->setText(MemberMnemonic(code, m_mch->text()));
    setLunarNames(m_birth, m_birthflag, QStringLiteral("birth"));
    setLunarNames(m_jnrq, m_jnrqflag, QStringLiteral("jnrq"));
    ValidateForm(kTable, m_form, kProfile);
    // An unchanged code skips the check, so an edited member never counts as its own duplicate. In
    // add mode m_oldCode is empty, so any non-empty code is checked.
    if (code != m_oldCode && CountWhere(kTable, QStringLiteral("bh=") + common::QuoteSql(code)) > 0)
        refuse(m_bh, QStringLiteral("编号不能重复！"));

    // The member row, its custom values and its photo go as one command text, which the server
    // runs in one transaction: either all of them are stored or none.
    QStringList statements;
    if (m_mode == 1) {
        m_rq->setText(common::DateText(QDate::currentDate()));
        statements << FormInsertSql(kTable, m_form, kProfile);
    } else {
        // Unticking a fingerprint box that was ticked at open is refused.
        if (m_zwAtOpen && !m_zwflag->isChecked()) refuse(m_zwflag, QStringLiteral("你无权取消指纹验证！"));
        // The update needs the table's current column list; if that read fails, the save stops
        // before anything is sent.
        const auto columns = TryReadCatalogue(ColumnCatalogueSql(kTable));
        if (!columns) common::AbandonWith(QStringLiteral("网络异常不能保存！"));
        statements << FormUpdateSql(kTable, m_form, QStringLiteral("bh=") + common::QuoteSql(m_oldCode), kProfile,
                                    *columns);
    }
    // The custom update matches on the new code, so it must come after the insert or update that
    // gives the row that code.
    const QString custom = customSql(code);
    if (!custom.isEmpty()) statements << custom;
    // The photo row is replaced only when a new file was chosen. gsh stores the name plus the
    // extension, for example "张三" and ".jpg" give "张三.jpg".
    if (m_photoChosen) {
        const QString name = m_mch->text().trimmed();
        statements << QStringLiteral("delete from S_ren_photo where bh=") + common::QuoteSql(code)
                   << QStringLiteral("insert into S_ren_photo (bh,mch,photo,gsh) values (%1,%2,%3,%4)")
                          .arg(common::QuoteSql(code), common::QuoteSql(name), BlobLiteral(m_photoBytes),
                               common::QuoteSql(name + m_photoExt));
    }
    // Nothing below runs unless the whole command text succeeded.
    if (!TryExecSql(statements.join(QStringLiteral(";\n"))))
        common::AbandonWith(m_mode == 1 ? QStringLiteral("保存数据失败") : QStringLiteral("更新数据失败"));

    // The list shows what was stored.
    if (m_list && m_list->isOpen()) {
        // After the form is mirrored into the list, custom values are copied into list fields of
        // the same name; items with no such field are skipped.
        PostFormToRow(*m_list, m_form, m_mode, kProfile);
        if (m_list->edit()) {
            for (int r = 0; r < m_custom->rowCount(); ++r) {
                const QString name = m_custom->item(r, 0)->text().trimmed();
                if (!name.isEmpty() && m_list->fieldIndex(name) >= 0)
                    m_list->setValue(name, m_custom->item(r, 1)->text());
            }
            m_list->post();
        }
    }
    // The value lists are stored only after the member is stored, and only when text was typed
    // into that list.
    if (m_nationTyped) saveValueList(m_nation, 1);
    if (m_zhjTyped) saveValueList(m_zhj, 2);

    // The photo state is reset, so the next member added in this window does not resend this
    // picture.
    m_photoChosen = false;
    m_photoBytes.clear();
    m_photoExt.clear();
    m_photo->clear();
    common::Dialogs::message(QStringLiteral("保存成功！"), QStringLiteral("提示"), common::DialogIcon::Information);
    // Add mode keeps the window open for the next member. m_addedCode remembers the stored code
    // for card issue and fingerprint enrolment.
    if (m_mode == 1) {
        m_addedCode = code;
        ClearForm(m_form, kProfile);
        m_sex->setCurrentIndex(0);
        m_nation->setEditText(QStringLiteral("汉"));
        m_zhj->setEditText(QStringLiteral("身份证"));
        m_cardButton->setEnabled(static_cast<bool>(cardIssueAction()));
        m_gsbh->setText(Sysinfo().gsbh);
        for (int r = 0; r < m_custom->rowCount(); ++r) m_custom->item(r, 1)->setText(QString());
        m_nationTyped = m_zhjTyped = false;
        m_bh->setFocus();
    } else {
        accept();
    }
}

// Deleting and then inserting keeps a single row per value. For example, nation "回" runs a delete
// where bh=1 and mch='回', followed by one insert.
void TForm_hygl::saveValueList(QComboBox* combo, int list)
{
    const QString value = combo->currentText().trimmed();
    if (value.isEmpty()) return;
    const QString quoted = common::QuoteSql(value);
    ExecSql(QStringLiteral("delete from s_cs_zhi where bh=%1 and mch=%2;\ninsert into s_cs_zhi (bh,mch) values (%1,%2)")
                .arg(list)
                .arg(quoted));
    if (combo->findText(value) < 0) combo->addItem(value);
}

// An empty path clears the chosen bytes but leaves the shown picture. A file that cannot be opened
// only unmarks the choice. The extension keeps its case: "a.JPG" gives ".JPG", and no suffix gives
// an empty extension.
void TForm_hygl::setPhotoFile(const QString& path)
{
    if (path.isEmpty()) {
        m_photoChosen = false;
        m_photoBytes.clear();
        m_photoExt.clear();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_photoChosen = false;
        return;
    }
    m_photoBytes = file.readAll();
    const QString suffix = QFileInfo(path).suffix();
    m_photoExt = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    m_photoChosen = true;
    showPhoto(m_photoBytes, PhotoFormatHint(m_photoExt));
}

// The hinted format is tried first, then Qt detects the format itself. Bytes that cannot be
// decoded leave the label empty.
void TForm_hygl::showPhoto(const QByteArray& bytes, const char* format)
{
    QImage image;
    if (!image.loadFromData(bytes, format)) image.loadFromData(bytes);
    if (image.isNull()) {
        m_photo->clear();
        return;
    }
    m_photo->setPixmap(
        QPixmap::fromImage(image).scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool TForm_hygl::photoShown() const
{
    return !m_photo->pixmap().isNull();
}

void TForm_hygl::browsePhoto()
{
    // A cancelled dialog returns an empty path, which unmarks the chosen photo.
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("所有文件 (*)"));
    setPhotoFile(path);
}

void TForm_hygl::takePhoto()
{
    // An empty result leaves the current choice as it was, unlike a cancelled browse.
    const QString path = TForm_photo::Capture(this, QStringLiteral("tmp.bmp"));
    if (!path.isEmpty()) setPhotoFile(path);
}

// Issuing a card needs the "增加" right. It passes the code added last in this window and closes the
// window once the callback returns.
void TForm_hygl::issueCard()
{
    if (!cardIssueAction()) return;
    if (!OperatorHasRight(QStringLiteral("增加"))) common::AbandonWith(QStringLiteral("你无权发卡！"));
    cardIssueAction()(this, m_addedCode);
    accept();
}

// Edit mode uses the code in the field; other modes use the last added code. An empty code means
// nothing has been saved yet.
void TForm_hygl::enrolFingerprint()
{
    if (!fingerprintAction()) return;
    const QString code = m_mode == 2 ? m_bh->text().trimmed() : m_addedCode;
    if (code.isEmpty()) common::AbandonWith(QStringLiteral("请先保存会员信息！"));
    fingerprintAction()(this, code);
}

void TForm_hygl::keyPressEvent(QKeyEvent* event)
{
    // F2 saves except in view mode, Escape cancels, and F11 and F12 toggle the lunar boxes that
    // the note label names.
    switch (event->key()) {
        case Qt::Key_F2:
            if (m_mode != 3) common::Guarded([this] { save(); });
            return;
        case Qt::Key_Escape:
            reject();
            return;
        case Qt::Key_F11:
            m_birthflag->toggle();
            return;
        case Qt::Key_F12:
            m_jnrqflag->toggle();
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

// Enter is always consumed in the grid. On the last row the current cell does not move, and
// otherwise the move goes to the content column.
bool TForm_hygl::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the custom grid moves down a row.
    if (watched == m_custom && event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event)->key())) {
        const int row = m_custom->currentRow();
        if (row + 1 < m_custom->rowCount()) m_custom->setCurrentCell(row + 1, 1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace client
