/*
 * Shows the login form, connects to the server named in Config.ini and, on login, gathers the
 * operator's input and the computer's details for RunLogin. After a successful login it loads the
 * operations module and hands over the connection together with the m_expectedClose flag. That
 * flag decides whether a lost connection is reported: it is set to 1 before each close the
 * launcher makes itself, and to 0 while the module owns the connection. Every end of the program
 * goes through RequestEnd, which calls an installed handler instead of exiting when one is set.
 */
#include "launcher/loginwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/computer.h"
#include "common/channeltls.h"
#include "common/configini.h"
#include "common/dialogs.h"
#include "common/localsettings.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"
#include "common/version.h"
#include "launcher/loginprocedure.h"
#include "launcher/moduleentry.h"
#include "launcher/setipwindow.h"

namespace launcher {
namespace {

// Icon-above-text tool button taking its standard icon from the parent's style.
QToolButton* pictureButton(const QString& name, const QString& text, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

namespace {
std::function<void(int)>& endHandler()
{
    // Function-local static, empty until SetEndHandler fills it.
    static std::function<void(int)> handler;
    return handler;
}
}  // namespace

void RequestEnd(int code)
{
    // An installed handler receives the code instead of the application exiting.
    if (endHandler()) return endHandler()(code);
    // Queued: the event loop ends once the current handler has returned.
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void SetEndHandler(std::function<void(int)> handler)
{
    // Passing an empty function brings back the queued exit.
    endHandler() = std::move(handler);
}

Tfrm_denglu::Tfrm_denglu(const QString& programFolder, QWidget* parent)
    : QWidget(parent),
      m_folder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder),
      m_connection(std::make_unique<common::RemoteConnection>())
{
    setObjectName(QStringLiteral("Tfrm_denglu"));
    setWindowTitle(QStringLiteral("登陆"));

    m_code = new QComboBox(this);
    m_code->setObjectName(QStringLiteral("xm_ComboBox"));
    m_code->setEditable(true);
    const QString last = common::ReadLocal(QStringLiteral("czy"));
    // The last code remembered under "czy", else "admin".
    m_code->setEditText(last.isEmpty() ? QStringLiteral("admin") : last);
    m_code->lineEdit()->installEventFilter(common::QuoteRefusal::instance());
    // The combo box hands its keys to its line edit directly, past that edit's filters: Enter is
    // seen on the combo box itself.
    m_code->installEventFilter(this);
    // Registered after the quote filter, so quotes are dealt with first and Enter then reaches
    // this window.
    m_code->lineEdit()->installEventFilter(this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("mm_Edit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->installEventFilter(this);
    m_loginButton = pictureButton(QStringLiteral("Image2"), QStringLiteral("登录"), QStyle::SP_DialogApplyButton, this);
    m_closeButton = pictureButton(QStringLiteral("Image3"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton, this);

    auto* title = new QLabel(QStringLiteral("沃莫会员管理系统"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户编号："), m_code);
    form->addRow(QStringLiteral("密    码："), m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The window keeps the size its layout gives it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_loginButton, &QToolButton::clicked, this, common::Guard([this] { login(); }));
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_connection.get(), &common::RemoteConnection::connectionLost, this, &Tfrm_denglu::onConnectionLost);
}

Tfrm_denglu::~Tfrm_denglu()
{
    // Set before disconnecting, so a connectionLost raised by the disconnect returns early in
    // onConnectionLost.
    m_expectedClose = 1;
    m_connection->disconnectFromServer();
}

bool Tfrm_denglu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_code || watched == m_code->lineEdit()) m_password->setFocus();
            else if (watched == m_password) common::Guarded([this] { login(); });
            // Enter is consumed in both fields, so no other widget sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_denglu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred on its screen, as the main window is, at the size its layout gives it.
    adjustSize();
    // Moves the centre of the window onto the centre of the screen's usable area.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

QString Tfrm_denglu::configPath() const
{
    return m_folder + QStringLiteral("/Config.ini");
}

bool Tfrm_denglu::tryConnect()
{
    const common::ConfigIni ini(configPath());
    // The channel's TLS settings are replaced from the same file before any connection is made.
    common::ClientChannelTls() = common::ReadChannelTls(ini, m_folder);
    QString host = ini.value(QStringLiteral("IP"));
    // An empty IP entry falls back to this computer's name.
    if (host.isEmpty()) host = common::ComputerName();
    const QString portText = ini.value(QStringLiteral("Port"));
    // The message does not stop the attempt; an empty port then fails the number check below.
    if (host.isEmpty() || portText.isEmpty())
        common::Dialogs::message(QStringLiteral("请配置客户端连接IP和端口号"), QStringLiteral("提示"), common::DialogIcon::Information);
    bool portOk = false;
    // A port that is not a number or is above 65535 makes portOk false, so no connection is tried.
    const quint16 port = portText.toUShort(&portOk);
    return portOk && m_connection->connectTo(host, port);
}

bool Tfrm_denglu::connectToServer()
{
    if (tryConnect()) return true;
    // The address dialog gets the config path and the flag to read and update.
    Tsetipfrm address(configPath(), &m_expectedClose, this);
    if (address.exec() != QDialog::Accepted) return false;
    if (!tryConnect()) common::Dialogs::message(QStringLiteral("服务器连接失败"), QStringLiteral("提示"));
    return true;
}

void Tfrm_denglu::login()
{
    LoginInput in;
    // Taken untrimmed, as RunLogin expects.
    in.code = m_code->currentText();
    in.password = m_password->text();
    in.computerName = common::ComputerName();
    in.mark = common::WorkstationMark();
    in.ipAddress = common::LocalIpAddress();
    in.clientVersion = QString::fromLatin1(common::kVersionText);
    in.localBranch = common::ReadLocal(QStringLiteral("fdbh"));
    const LoginResult r = RunLogin(*m_connection, in);
    switch (r.outcome) {
    case LoginOutcome::Ok: break;
    case LoginOutcome::EmptyCode:
    case LoginOutcome::QuoteInCode:
    case LoginOutcome::NoUser:
        common::Dialogs::message(r.message);
        m_code->setFocus();
        return;
    case LoginOutcome::WrongPassword:
        common::Dialogs::message(r.message, QStringLiteral("提示"), common::DialogIcon::Information);
        m_password->setFocus();
        return;
    case LoginOutcome::VersionMismatch:
        common::Dialogs::message(r.message);
        // Marked expected before the end request, so a connection drop during shutdown shows no
        // second message.
        m_expectedClose = 1;
        RequestEnd(0);
        return;
    case LoginOutcome::LoggedInElsewhere:
    case LoginOutcome::Failed:
        common::Dialogs::message(r.message);
        return;
    }

    // Expected while the window hides and the module loads; startModule clears it again just
    // before the module's entry is called.
    m_expectedClose = 1;
    hide();
    if (!startModule(r.bh, r.mch, r.gsbh)) {
        common::Dialogs::message(QStringLiteral("运行该模块缺少必要的文件，请重新安装"));
        // The session row is ours: leave none behind for a program that never ran.
        m_connection->execute(QStringLiteral("my@sql@% delete from FuWQDLMX where YongHBM=%1").arg(common::QuoteSql(r.bh)));
        // Disconnects with the flag still 1, then ends with exit code 1.
        m_connection->disconnectFromServer();
        RequestEnd(1);
        return;
    }
    // From here on the main window tells, through the flag, whether a close is expected.
    m_expectedClose = 0;
}

bool Tfrm_denglu::startModule(const QString& bh, const QString& mch, const QString& gsbh)
{
    // The library is looked up in dll/ under the program folder.
    m_module.setFileName(m_folder + QStringLiteral("/dll/") + QLatin1String(kModuleFileName));
    if (!m_module.load()) return false;
    // A library without the entry symbol is unloaded again, so nothing of it stays loaded.
    auto entry = reinterpret_cast<CreatMainFrmFn>(m_module.resolve(kModuleEntryName));
    if (!entry) {
        m_module.unload();
        return false;
    }
    // The UTF-8 arrays keep their bytes alive until startModule returns, covering the whole entry
    // call.
    const QByteArray code = bh.toUtf8(), name = mch.toUtf8(), branch = gsbh.toUtf8();
    m_expectedClose = 0;
    // Any answer other than 0 means the module did not start, so its library is unloaded.
    if (entry(code.constData(), name.constData(), branch.constData(), m_connection.get(), qApp, &m_expectedClose) != 0) {
        m_module.unload();
        return false;
    }
    return true;
}

void Tfrm_denglu::onConnectionLost()
{
    // Drops the launcher or the module expected are ignored.
    if (m_expectedClose) return;
    m_expectedClose = 1;
    common::Dialogs::message(QStringLiteral("远程连接失败，请检查网络设置，程序将退出"));
    RequestEnd(1);
}

void Tfrm_denglu::closeEvent(QCloseEvent* event)
{
    // Every close of this window ends the program with code 0, since main turns off quitting on
    // the last window closed.
    m_expectedClose = 1;
    event->accept();
    RequestEnd(0);
}

}  // namespace launcher
