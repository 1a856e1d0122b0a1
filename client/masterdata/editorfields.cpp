/*
 * Adds labelled input rows to an editor form, reusing the form's QFormLayout when it already has
 * one, and installs the quote-refusing filter on every text input.
 */
#include "client/masterdata/editorfields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "client/core/inputhelpers.h"
#include "common/quoting.h"

namespace client {
namespace {

QLabel* label(QWidget* form, const QString& caption, const QString& fieldName)
{
    auto* l = new QLabel(caption, form);
    // The label name takes the part of fieldName before the first '_', so "mch_Edit" gives
    // "mch_Label" and "gsbh_edit" gives "gsbh_Label".
    l->setObjectName(fieldName.section(QLatin1Char('_'), 0, 0) + QStringLiteral("_Label"));
    return l;
}

}  // namespace

QFormLayout* EditorFormLayout(QWidget* form)
{
    // Reusing the existing layout lets repeated calls append rows to the same form.
    if (auto* existing = qobject_cast<QFormLayout*>(form->layout())) return existing;
    return new QFormLayout(form);
}

QLineEdit* AddEditorLine(QWidget* form, const QString& caption, const QString& fieldName)
{
    QLabel* l = label(form, caption, fieldName);
    auto* edit = new QLineEdit(form);
    edit->setObjectName(fieldName);
    edit->installEventFilter(common::QuoteRefusal::instance());
    EditorFormLayout(form)->addRow(l, edit);
    return edit;
}

QComboBox* AddEditorCombo(QWidget* form, const QString& caption, const QString& fieldName)
{
    QLabel* l = label(form, caption, fieldName);
    auto* combo = new QComboBox(form);
    combo->setObjectName(fieldName);
    combo->setEditable(true);
    // The filter goes on the combo's inner line edit, since typed text arrives there.
    combo->lineEdit()->installEventFilter(common::QuoteRefusal::instance());
    EditorFormLayout(form)->addRow(l, combo);
    return combo;
}

}  // namespace client
