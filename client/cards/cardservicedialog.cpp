/*
 * Builds the shared frame of the card service dialogs. A subclass adds its fields row by row with
 * addField or addRow, which append to one grid, then calls finishLayout once to stack that grid
 * over the button row. succeed records success before it closes the dialog accepted.
 */
#include "client/cards/cardservicedialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/core/inputhelpers.h"
#include "common/quoting.h"

namespace client {

CardServiceDialog::CardServiceDialog(const QString& objectName, const QString& caption, QWidget* parent)
    : OkCancelDialog(parent), m_grid(new QGridLayout)
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

QLineEdit* CardServiceDialog::addField(const QString& name, const QString& caption, FieldKind kind)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->installEventFilter(common::QuoteRefusal::instance());
    if (kind == FieldKind::Password) edit->setEchoMode(QLineEdit::Password);
    if (kind == FieldKind::ReadOnly) {
        edit->setReadOnly(true);
        ApplyReadOnlyLook(edit);
    }
    addRow(caption, edit);
    return edit;
}

void CardServiceDialog::addRow(const QString& caption, QWidget* widget)
{
    // Each row goes below the last. For example, a grid that already holds three rows puts the
    // next caption and widget on row 3.
    const int row = m_grid->rowCount();
    if (caption.isEmpty()) {
        m_grid->addWidget(widget, row, 0, 1, 2);
        return;
    }
    m_grid->addWidget(new QLabel(caption, this), row, 0);
    m_grid->addWidget(widget, row, 1);
}

void CardServiceDialog::finishLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addLayout(buttonRow());
    InstallEnterToNext(this);
}

void CardServiceDialog::succeed()
{
    m_succeeded = true;
    accept();
}

}  // namespace client
