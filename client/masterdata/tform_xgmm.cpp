/*
 * Shows the change-password dialog, with masked old and new password fields and OK and cancel
 * buttons. OK, directly or through PressSaveCancelKey, runs save wrapped in common::Guard, which
 * hands both texts to ChangeOwnPassword. A false result shows the wrong-password message, puts
 * focus back on the old password and abandons; a true one accepts the dialog.
 */
#include "client/masterdata/tform_xgmm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/inputhelpers.h"
#include "client/core/okcanceldialog.h"
#include "client/core/passwordcheck.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/masterdata/staffrules.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

TForm_xgmm::TForm_xgmm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改密码"));
    m_old = new QLineEdit(this);
    m_old->setObjectName(QStringLiteral("jmm_Edit"));
    m_old->setEchoMode(QLineEdit::Password);
    m_new = new QLineEdit(this);
    m_new->setObjectName(QStringLiteral("xmm_Edit"));
    m_new->setEchoMode(QLineEdit::Password);
    m_ok = new QPushButton(QStringLiteral("确定(F2)"), this);
    m_ok->setObjectName(QStringLiteral("ok_Button"));
    m_cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    // Neither button is auto-default, so Enter in a password field does not press OK by default.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("旧密码："), m_old);
    fields->addRow(QStringLiteral("新密码："), m_new);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    InstallEnterToNext(this);
    connect(m_ok, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_xgmm::save()
{
    // The server checks the old password and stores the new one, for the logged-in operator only.
    if (!ChangeOwnPassword(m_old->text(), m_new->text())) {
        common::Dialogs::message(QStringLiteral("密码不对!"));
        m_old->setFocus();
        common::Abandon();
    }
    // Reached only when ChangeOwnPassword returned true.
    accept();
}

void TForm_xgmm::keyPressEvent(QKeyEvent* event)
{
    // Keys PressSaveCancelKey leaves unhandled go to QDialog, which keeps its own key handling
    // such as Esc.
    if (!PressSaveCancelKey(event, m_ok, m_cancel)) QDialog::keyPressEvent(event);
}

}  // namespace client
