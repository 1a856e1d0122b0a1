/*
 * Validates, saves and tests the server's database settings and shows the dialog that collects
 * them. confirm reads the widgets into a ConnectionSettingsInput and runs CheckConnectionInput,
 * which checks only PostgreSQL input and names the wrong field by its objectName. It then runs
 * SaveAndTestConnection, which writes Config.ini, re-attaches the database when asked and opens it
 * to run one query. The widgets' objectNames must equal the field names the check returns, because
 * confirm finds the field to focus by them. Cancelling, a failed attach or a failed template copy
 * ends the whole process with status 0.
 */
#include "server/connectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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

namespace {

// A comma-separated list with blanks around its entries removed ("db1, db2" -> "db1,db2").
QStringList ListEntries(const QString& text)
{
    // Empty entries are kept, so "db1,,db2" gives three entries with an empty middle one, which
    // the host check refuses.
    QStringList entries = text.split(QLatin1Char(','));
    for (QString& e : entries) e = e.trimmed();
    return entries;
}

}  // namespace

ConnectionInputProblem CheckConnectionInput(const ConnectionSettingsInput& input)
{
    if (input.engine != Engine::Postgres) return {};
    const QStringList hosts = ListEntries(input.host);
    // A single empty host passes here; only an empty entry among several hosts is refused.
    if (hosts.size() > 1 && hosts.contains(QString()))
        return {QStringLiteral("主机名列表中有空项，多个主机请用逗号分隔"), QStringLiteral("host_Edit")};
    if (!input.dbPort.trimmed().isEmpty()) {
        const QStringList ports = ListEntries(input.dbPort);
        for (const QString& port : ports) {
            bool ok = false;
            // An empty entry, such as the tail of "5432,", fails toInt and gets the range message.
            const int n = port.toInt(&ok);
            if (!ok || n < 1 || n > 65535)
                return {QStringLiteral("数据库端口号必须是1到65535之间的数字"), QStringLiteral("dbport_Edit")};
        }
        // Example: hosts "a,b" with ports "5432,5433" pairs them, "5432" alone serves both, and
        // "5432,5433,5434" is refused.
        if (ports.size() > 1 && ports.size() != hosts.size())
            return {QStringLiteral("数据库端口号须只有一个，或与主机一一对应"), QStringLiteral("dbport_Edit")};
    }
    if (input.database.trimmed().isEmpty()) return {QStringLiteral("请输入数据库名"), QStringLiteral("database_Edit")};
    return {};
}

ConnectionTest SaveAndTestConnection(const QString& folder, const ConnectionSettingsInput& input)
{
    const bool postgres = input.engine == Engine::Postgres;
    // Everything is written before the connection is tested, so a failed test still leaves the new
    // settings in the file.
    WriteConfigValue(folder, QStringLiteral("Engine"), postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite"));
    WriteConfigValue(folder, QStringLiteral("IP"),
                     postgres ? ListEntries(input.host).join(QLatin1Char(',')) : input.host.trimmed());
    WriteConfigValue(folder, QStringLiteral("user"), input.user.trimmed());
    // The password is stored scrambled with the server's config key, not as typed.
    WriteConfigValue(folder, QStringLiteral("pass"), common::ScrambleString(input.password.trimmed(), common::kServerConfigKey));
    if (postgres) {
        // SQLite reads neither: its DbPort and DataBaseName stay as they are.
        const QString port = input.dbPort.trimmed();
        // An empty port stays empty in the file; a list is written without blanks.
        WriteConfigValue(folder, QStringLiteral("DbPort"), port.isEmpty() ? port : ListEntries(port).join(QLatin1Char(',')));
        WriteConfigValue(folder, QStringLiteral("DataBaseName"), input.database.trimmed());
    }

    if (input.reattach) {
        // The attach reads the settings just written, so it follows the new engine and location.
        const AttachResult r = AttachDatabase(ReadServerConfig(folder));
        if (r == AttachResult::CopyFailed) return ConnectionTest::TemplateCopyFailed;
        if (r != AttachResult::Ok) return ConnectionTest::AttachFailed;
    }

    // The login test reads the file again, as the server will at its next start.
    const common::ConfigIni ini(folder + QStringLiteral("/Config.ini"));
    QString host = ini.value(QStringLiteral("IP"));
    // An empty IP is filled with this computer's name and saved, so the next start reads the same
    // name.
    if (host.isEmpty()) {
        host = QSysInfo::machineHostName();
        WriteConfigValue(folder, QStringLiteral("IP"), host);
    }
    // An IP of "0" skips the login test; confirm then neither accepts nor shows a message, so the
    // dialog stays open.
    if (host == QLatin1String("0")) return ConnectionTest::Silent;
    try {
        const ServerConfig config = ReadServerConfig(folder);
        // SQLite opens its attached file directly; PostgreSQL goes through OpenDatabase with the
        // whole config.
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
    const common::ConfigIni ini(serverFolder + QStringLiteral("/Config.ini"));
    // The engine comes from the parsed config, the other fields from the raw ini values.
    const bool postgres = ReadServerConfig(serverFolder).engine == Engine::Postgres;

    m_engine = new QComboBox(this);
    m_engine->setObjectName(QStringLiteral("engine_ComboBox"));
    m_engine->addItem(QStringLiteral("SQLite"));
    m_engine->addItem(QStringLiteral("PostgreSQL"));
    // Index 0 is SQLite and 1 PostgreSQL; engineChosen and confirm test for index 1.
    m_engine->setCurrentIndex(postgres ? 1 : 0);
    // On SQLite the field starts with this computer's name. A PostgreSQL server is another
    // computer, or a list of them: what the file names is kept.
    const QString fileHost = ini.value(QStringLiteral("IP")).trimmed();
    m_host = new QLineEdit(postgres && !fileHost.isEmpty() ? fileHost : QSysInfo::machineHostName(), this);
    m_host->setObjectName(QStringLiteral("host_Edit"));
    m_port = new QLineEdit(ini.value(QStringLiteral("DbPort")).trimmed(), this);
    m_port->setObjectName(QStringLiteral("dbport_Edit"));
    m_port->setPlaceholderText(QStringLiteral("5432"));
    m_changeMode = new QCheckBox(QStringLiteral("修改本地验证方式"), this);
    m_changeMode->setObjectName(QStringLiteral("yzfs_CheckBox"));
    // Ticked from the start, so confirm re-attaches the database unless it is unticked.
    m_changeMode->setChecked(true);
    m_windows = new QRadioButton(QStringLiteral("Windows"), this);
    m_windows->setObjectName(QStringLiteral("windows_Radio"));
    m_sqlServer = new QRadioButton(QStringLiteral("SQL Server"), this);
    m_sqlServer->setObjectName(QStringLiteral("sqlserver_Radio"));
    m_sqlServer->setChecked(true);
    const QString user = ini.value(QStringLiteral("user"));
    // The login is "sa" when the file names none; the password field always starts empty.
    m_user = new QLineEdit(user.isEmpty() ? QStringLiteral("sa") : user, this);
    m_user->setObjectName(QStringLiteral("user_Edit"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("pass_Edit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_catalogue = new QLineEdit(ini.value(QStringLiteral("DataBaseName")).trimmed(), this);
    m_catalogue->setObjectName(QStringLiteral("database_Edit"));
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
    form->addRow(QStringLiteral("数据库类型："), m_engine);
    form->addRow(QStringLiteral("主机名："), hostRow);
    form->addRow(QStringLiteral("端口："), m_port);
    form->addRow(m_changeMode);
    form->addRow(modeRow);
    form->addRow(QStringLiteral("登录名："), m_user);
    form->addRow(QStringLiteral("口令："), m_password);
    form->addRow(QStringLiteral("数据库："), m_catalogue);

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

    connect(m_engine, &QComboBox::currentIndexChanged, this, [this] { engineChosen(); });
    connect(ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(cancelButton, &QPushButton::clicked, this, common::Guard([this] { cancel(); }));
    // Run once here so the enabled fields match the engine read from the file.
    engineChosen();
}

void TForm_connet_set::engineChosen()
{
    // SQLite needs no port, login or database server; the authentication mode is SQL Server's.
    const bool postgres = m_engine->currentIndex() == 1;
    for (QWidget* w : {static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_user),
                       static_cast<QWidget*>(m_password), static_cast<QWidget*>(m_catalogue)})
        w->setEnabled(postgres);
    m_windows->setEnabled(!postgres);
    m_sqlServer->setEnabled(!postgres);
}

void TForm_connet_set::confirm()
{
    const ConnectionSettingsInput input{m_host->text(),
                                        m_user->text(),
                                        m_password->text(),
                                        m_changeMode->isChecked(),
                                        m_engine->currentIndex() == 1 ? Engine::Postgres : Engine::Sqlite,
                                        m_port->text(),
                                        m_catalogue->text()};
    if (const ConnectionInputProblem problem = CheckConnectionInput(input); !problem.message.isEmpty()) {
        common::Dialogs::message(problem.message, QStringLiteral("提示"), common::DialogIcon::Information);
        if (auto* field = findChild<QLineEdit*>(problem.field)) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }
    m_waitPanel->show();
    // Lets the wait label paint before the save and the test block the event loop.
    QApplication::processEvents();
    const ConnectionTest r = SaveAndTestConnection(m_folder, input);
    m_waitPanel->hide();
    switch (r) {
    case ConnectionTest::Ok: accept(); break;
    case ConnectionTest::Silent: break;
    // The dialog stays open, so the settings can be corrected and confirmed again.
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
    // std::_Exit ends the process at once, without destructors or atexit handlers, so the exec
    // that showed the dialog never returns.
    std::_Exit(0);
}

}  // namespace server
