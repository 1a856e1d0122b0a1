/*
 * A dialog that adds or edits one catalogue record through a bound form: open chooses add (mode 1)
 * or edit (mode 2) and fills the form, and save validates, refuses a duplicate code, writes the
 * table and mirrors the row into the caller's list. Adding stays open for the next record; editing
 * closes on success.
 */
#include "client/core/catalogueeditor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/okcanceldialog.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

CatalogueEditor::CatalogueEditor(const Setup& setup, QWidget* parent) : QDialog(parent), m_setup(setup)
{
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("form"));
    m_save = new QPushButton(QStringLiteral("保存(F2)"), this);
    m_save->setObjectName(QStringLiteral("save_Button"));
    m_cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    // Without auto-default, Enter in a form field never presses save.
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CatalogueEditor::open(common::DataSet* list, const EditContext& context)
{
    m_list = list;
    m_context = context;
    // Any mode other than 1 takes the edit caption; an empty caption leaves the title as it was.
    const QString caption = context.mode == 1 ? m_setup.addCaption : m_setup.editCaption;
    if (!caption.isEmpty()) setWindowTitle(caption);
    if (context.mode == 2 && list) {
        FillFormFromRow(*list, m_form, m_setup.profile);
        afterFill();
        // A referenced record keeps its key: only the other fields can change.
        if (QLineEdit* code = codeField(); code && list->fieldIndex(u"used") >= 0)
            code->setEnabled(!list->value(u"used").toBool());
    } else {
        resetDefaults();
    }
}

QLineEdit* CatalogueEditor::codeField() const
{
    for (const BoundControl& c : BoundControls(m_form, m_setup.profile))
        if (c.column.compare(m_setup.codeColumn, Qt::CaseInsensitive) == 0) return qobject_cast<QLineEdit*>(c.widget);
    return nullptr;
}

QWidget* CatalogueEditor::nextRecordField() const
{
    return codeField();
}

void CatalogueEditor::save()
{
    // Only the Nested profile validates as itself; every other profile validates as Plain.
    const BindProfile validation = m_setup.profile == BindProfile::Nested ? BindProfile::Nested : BindProfile::Plain;
    checkBeforeValidate();
    ValidateForm(m_setup.table, m_form, validation);
    QLineEdit* code = codeField();
    const QString codeText = code ? code->text().trimmed() : QString();
    // The count runs only when the code differs from previousCode: editing "A01" and keeping "A01"
    // skips it, while changing it to an existing "A02" shows duplicateMessage and abandons the
    // save.
    if (code && codeText != m_context.previousCode &&
        CountWhere(m_setup.table, m_setup.codeColumn + QLatin1Char('=') + common::QuoteSql(codeText)) > 0) {
        common::Dialogs::message(m_setup.duplicateMessage);
        code->setFocus();
        common::Abandon();
    }
    checkBeforeWrite();
    // An edit updates the row found by previousCode, so the code itself can change in the same
    // statement.
    if (m_context.mode == 1)
        InsertFromForm(m_setup.table, m_form, m_setup.profile);
    else
        UpdateFromForm(m_setup.table, m_form,
                       m_setup.codeColumn + QLatin1Char('=') + common::QuoteSql(m_context.previousCode),
                       m_setup.profile);
    if (m_list) PostFormToRow(*m_list, m_form, m_context.mode, m_setup.profile);
    afterWrite();
    // After an add the form is cleared and defaulted and the focus goes to the code field for
    // another record; an edit accepts and closes.
    if (m_context.mode == 1) {
        ClearForm(m_form, validation);
        resetDefaults();
        if (QWidget* next = nextRecordField()) next->setFocus();
    } else {
        accept();
    }
}

void CatalogueEditor::keyPressEvent(QKeyEvent* event)
{
    // Keys that PressSaveCancelKey does not take get the dialog's default handling.
    if (!PressSaveCancelKey(event, m_save, m_cancel)) QDialog::keyPressEvent(event);
}

}  // namespace client
