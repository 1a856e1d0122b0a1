/*
 * Builds the save and cancel button pair that small windows share, and a dialog base that uses it.
 * MakeSaveCancelButtons creates both buttons and their row, and PressSaveCancelKey maps F2 and Esc
 * onto them. OkCancelDialog takes its pair from the first, sends clicks to save() and reject(),
 * and routes key presses through the second.
 */
#include "client/core/okcanceldialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "common/dialogs.h"

namespace client {

SaveCancelButtons MakeSaveCancelButtons(QWidget* parent, const QString& saveCaption, const QString& saveName)
{
    auto* save = new QPushButton(saveCaption, parent);
    save->setObjectName(saveName);
    save->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("取消(Esc)"), parent);
    cancel->setObjectName(QStringLiteral("cl_Button"));
    cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(save);
    row->addWidget(cancel);
    return {save, cancel, row};
}

bool PressSaveCancelKey(const QKeyEvent* event, QPushButton* save, QPushButton* cancel)
{
    if (event->key() == Qt::Key_F2) {
        save->click();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        cancel->click();
        return true;
    }
    return false;
}

OkCancelDialog::OkCancelDialog(QWidget* parent) : QDialog(parent)
{
    const SaveCancelButtons buttons =
        MakeSaveCancelButtons(this, QStringLiteral("确定(F2)"), QStringLiteral("ok_Button"));
    m_ok = buttons.save;
    m_cancel = buttons.cancel;
    m_row = buttons.row;
    // Only the ok button goes through common::Guard; cancel calls reject() directly, so the dialog
    // closes with a rejected result.
    connect(m_ok, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QHBoxLayout* OkCancelDialog::buttonRow()
{
    return m_row;
}

void OkCancelDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc is taken here and clicks cancel, which rejects. Any key other than F2 or Esc falls
    // through to QDialog's own handling.
    if (!PressSaveCancelKey(event, m_ok, m_cancel)) QDialog::keyPressEvent(event);
}

}  // namespace client
