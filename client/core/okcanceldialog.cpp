#include "client/core/okcanceldialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "common/dialogs.h"

namespace client {

OkCancelDialog::OkCancelDialog(QWidget* parent) : QDialog(parent)
{
    m_ok = new QPushButton(QStringLiteral("确定(F2)"), this);
    m_ok->setObjectName(QStringLiteral("ok_Button"));
    m_cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QHBoxLayout* OkCancelDialog::buttonRow()
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    return row;
}

void OkCancelDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2) {
        m_ok->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace client
