#include "server/connectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "common/configini.h"
#include "common/dialogs.h"
#include "common/scrambler.h"
#include "server/attach.h"
#include "server/database.h"
#include "server/serverconfig.h"

namespace server {

ConnectionTest SaveAndTestConnection(const QString& folder, const ConnectionSettingsInput& input)
{
    WriteConfigValue(folder, QStringLiteral("IP"), input.host.trimmed());
    WriteConfigValue(folder, QStringLiteral("user"), input.user.trimmed());
    WriteConfigValue(folder, QStringLiteral("pass"), common::ScrambleString(input.password.trimmed(), common::kServerConfigKey));

    if (input.reattach) {
        const AttachResult r = AttachDatabase(ReadServerConfig(folder));
        if (r == AttachResult::CopyFailed) return ConnectionTest::TemplateCopyFailed;
        if (r != AttachResult::Ok) return ConnectionTest::AttachFailed;
    }

    // The login test reads the file again, as the server will at its next start.
    const common::ConfigIni ini(folder + QStringLiteral("/Config.ini"));
    QString host = ini.value(QStringLiteral("IP"));
    if (host.isEmpty()) {
        host = QSysInfo::machineHostName();
        WriteConfigValue(folder, QStringLiteral("IP"), host);
    }
    if (host == QLatin1String("0")) return ConnectionTest::Silent;
    try {
        const ServerConfig config = ReadServerConfig(folder);
        auto db = config.engine == Engine::Sqlite ? Database::open(config.attachPath()) : OpenDatabase(config);
        db->scalar(QStringLiteral("SELECT count(*) FROM s_system_param"));
    } catch (const DbError&) {
        return ConnectionTest::LoginFailed;
    }
    return ConnectionTest::Ok;
}

TForm_connet_set::TForm_connet_set(const QString& serverFolder, QWidget* parent) : QDialog(parent), m_folder(serverFolder)
{
    setObjectName(QStringLiteral("TForm_connet_set"));
    setWindowTitle(QStringLiteral("选择数据库服务器"));

    m_host = new QLineEdit(QSysInfo::machineHostName(), this);
    m_host->setObjectName(QStringLiteral("host_Edit"));
    m_changeMode = new QCheckBox(QStringLiteral("修改本地验证方式"), this);
    m_changeMode->setObjectName(QStringLiteral("yzfs_CheckBox"));
    m_changeMode->setChecked(true);
    m_windows = new QRadioButton(QStringLiteral("Windows"), this);
    m_windows->setObjectName(QStringLiteral("windows_Radio"));
    m_sqlServer = new QRadioButton(QStringLiteral("SQL Server"), this);
    m_sqlServer->setObjectName(QStringLiteral("sqlserver_Radio"));
    m_sqlServer->setChecked(true);
    const QString user = common::ConfigIni(serverFolder + QStringLiteral("/Config.ini")).value(QStringLiteral("user"));
    m_user = new QLineEdit(user.isEmpty() ? QStringLiteral("sa") : user, this);
    m_user->setObjectName(QStringLiteral("user_Edit"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("pass_Edit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_catalogue = new QLineEdit(this);
    m_catalogue->setObjectName(QStringLiteral("database_Edit"));
    m_catalogue->hide();
    m_waitPanel = new QLabel(QStringLiteral("请等待正在连接数据库……"), this);
    m_waitPanel->setAlignment(Qt::AlignCenter);
    m_waitPanel->hide();

    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(m_host);
    hostRow->addWidget(new QLabel(QStringLiteral("(IP/DNS)"), this));
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(m_windows);
    modeRow->addWidget(m_sqlServer);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("主机名："), hostRow);
    form->addRow(m_changeMode);
    form->addRow(modeRow);
    form->addRow(QStringLiteral("登录名："), m_user);
    form->addRow(QStringLiteral("口令："), m_password);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok_Button"));
    ok->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancel_Button"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_waitPanel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(cancelButton, &QPushButton::clicked, this, common::Guard([this] { cancel(); }));
}

void TForm_connet_set::confirm()
{
    m_waitPanel->show();
    QApplication::processEvents();
    const ConnectionTest r = SaveAndTestConnection(m_folder, {m_host->text(), m_user->text(), m_password->text(), m_changeMode->isChecked()});
    m_waitPanel->hide();
    switch (r) {
    case ConnectionTest::Ok: accept(); break;
    case ConnectionTest::Silent: break;
    case ConnectionTest::LoginFailed: common::Dialogs::message(QStringLiteral("登陆目标服务器失败！")); break;
    case ConnectionTest::TemplateCopyFailed:
        // The template files are the installation's: no database setting can mend them.
        common::Dialogs::message(QStringLiteral("请重新安装服务器端程序"));
        cancel();
        break;
    case ConnectionTest::AttachFailed:
        common::Dialogs::message(QStringLiteral("请检查SQLServer运行情况！"));
        // Ends the program at once, as cancelling does.
        cancel();
        break;
    }
}

void TForm_connet_set::cancel()
{
    reject();
    std::_Exit(0);
}

}  // namespace server
