/*
 * A fixed-size dialog with one address field, prefilled with the computer's name, and OK and
 * Cancel buttons. OK reads the channel settings and port from the configuration file and tries to
 * connect to the typed address. Only on success does it save the trimmed address under "IP" and
 * accept; on failure it shows a message and puts focus back in the field. While the probe runs,
 * the int behind expectedClose is set to 1, and it is reset to 0 only after a successful probe, so
 * the caller still sees 1 after a failed attempt. Cancel rejects without touching the file or that
 * int.
 */
#include "launcher/setipwindow.h"

#include <QFileInfo>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/computer.h"
#include "common/channeltls.h"
#include "common/configini.h"
#include "common/dialogs.h"
#include "common/remoteconnection.h"

namespace launcher {

Tsetipfrm::Tsetipfrm(const QString& configPath, int* expectedClose, QWidget* parent)
    : QDialog(parent), m_configPath(configPath), m_expectedClose(expectedClose)
{
    setObjectName(QStringLiteral("Tsetipfrm"));
    setWindowTitle(QStringLiteral("请设置IP地址"));
    m_ip = new QLineEdit(common::ComputerName(), this);
    m_ip->setObjectName(QStringLiteral("ip_Edit"));
    auto* ok = new QPushButton(QStringLiteral("确　定[&Y]"), this);
    ok->setObjectName(QStringLiteral("ok_Button"));
    // As the default button, Enter in the address field presses OK and so runs confirm.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取　消[&N]"), this);
    cancel->setObjectName(QStringLiteral("cancel_Button"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("IP地址："), m_ip);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tsetipfrm::confirm()
{
    const common::ConfigIni ini(m_configPath);
    // The channel settings come from the same file, with that file's directory passed along, and
    // they are stored before the connection is attempted.
    common::ClientChannelTls() = common::ReadChannelTls(ini, QFileInfo(m_configPath).absolutePath());
    bool portOk = false;
    const quint16 port = ini.value(QStringLiteral("Port")).toUShort(&portOk);
    *m_expectedClose = 1;
    common::RemoteConnection probe;
    // A Port that is missing, not a number or above 65535 leaves portOk false, so no connection is
    // tried and the address counts as unreachable.
    const bool reached = portOk && probe.connectTo(m_ip->text(), port);
    // The probe is closed whether or not it connected, because only reachability is being tested
    // here.
    probe.disconnectFromServer();
    if (!reached) {
        common::Dialogs::message(QStringLiteral("输入IP地址错误，无法连接服务器"));
        m_ip->setFocus();
        return;
    }
    *m_expectedClose = 0;
    // A fresh ConfigIni is opened for the write; the one above is const and was only read.
    common::ConfigIni(m_configPath).setValue(QStringLiteral("IP"), m_ip->text().trimmed());
    accept();
}

}  // namespace launcher
