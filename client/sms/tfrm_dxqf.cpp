/*
 * Builds and runs the SMS broadcast dialog: a card list filtered by type and branch, a numbers box
 * that the arrow button fills, a text box, a choice between sending now and sending on a date, and
 * a results area. The constructor lays out the widgets, wires the buttons through common::Guard,
 * fills the type combo, lists the cards, and only then opens the window's own SmsClient and logs
 * in. Gateway states reach onLoginState. Sending now hands the parsed numbers to a fresh
 * SmsBroadcast, whose signals update the outcome rows, the progress bar and the log. Sending later
 * writes the text and numbers to two files and sets two local keys. Each log line goes both to the
 * log box and to AppendSmsLog.
 */
#include "client/sms/tfrm_dxqf.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/core/captionbar.h"
#include "client/core/datagrid.h"
#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/sms/lib/smsclient.h"
#include "client/sms/lib/smsprotocol.h"
#include "client/sms/smsbroadcast.h"
#include "client/sms/smsfiles.h"
#include "client/sms/smsnotices.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {
namespace {

// The grid shows the first cards of a selection; the arrow button copies the numbers of all.
constexpr int kListLimit = 1000;
// The WHERE clause every card query starts from: enabled cards whose sjtel is exactly 11
// characters long and begins with '1'. cardCondition appends the type and branch filters to it.
constexpr char kActiveWithMobile[] = "state='启用' and length(sjtel)=11 and substr(sjtel,1,1)='1'";

// Shorthand for a label with a parent; the parent widget owns the label and deletes it.
QLabel* label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

}  // namespace

// FramelessWindowHint removes the system title bar, so the CaptionBar placed at the top of the
// layout is the window's only caption.
Tfrm_dxqf::Tfrm_dxqf(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Tfrm_dxqf"));
    setWindowTitle(QStringLiteral("短信设置"));
    auto* caption = new CaptionBar(this);

    auto* top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("卡类型："), this));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("type_edit"));
    m_type->setMinimumWidth(140);
    top->addWidget(m_type);
    m_ownBranch = new QCheckBox(QStringLiteral("本店"), this);
    m_ownBranch->setObjectName(QStringLiteral("bd_CheckBox"));
    top->addWidget(m_ownBranch);
    m_listNote = label(QString(), this);
    m_listNote->setObjectName(QStringLiteral("jl_Label"));
    top->addWidget(m_listNote, 1);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("card_Grid"));
    m_grid->addColumn(QStringLiteral("会员卡号"), QStringLiteral("bh"), 100);
    m_grid->addColumn(QStringLiteral("姓名"), QStringLiteral("mch"), 80);
    m_grid->addColumn(QStringLiteral("卡类型"), QStringLiteral("type"), 80);
    m_grid->addColumn(QStringLiteral("手机"), QStringLiteral("sjtel"), 100);
    m_grid->setFooterVisible(false);
    // The grid is bound to m_cards, which the constructor and the type combo refill through
    // listCards.
    m_grid->setDataSet(&m_cards);
    m_grid->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* arrow = new QPushButton(QStringLiteral("→"), this);
    arrow->setObjectName(QStringLiteral("jt_Button"));
    arrow->setAutoDefault(false);
    arrow->setToolTip(QStringLiteral("把列出的手机号加入手机号列表"));

    m_numbers = new QPlainTextEdit(this);
    m_numbers->setObjectName(QStringLiteral("sj_memo"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("nr_Memo"));
    m_text->setTabChangesFocus(true);
    m_numbers->setTabChangesFocus(true);

    auto* activity = new QTabWidget(this);
    activity->setObjectName(QStringLiteral("hd_Page"));
    auto* page = new QWidget(activity);
    auto* pl = new QHBoxLayout(page);
    m_now = new QRadioButton(QStringLiteral("立即发送"), page);
    m_now->setObjectName(QStringLiteral("ljfs_Radio"));
    m_later = new QRadioButton(QStringLiteral("定时发送"), page);
    m_later->setObjectName(QStringLiteral("dsfs_Radio"));
    m_now->setChecked(true);
    m_date = new QDateEdit(page);
    m_date->setObjectName(QStringLiteral("rq_date"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setEnabled(false);
    pl->addWidget(m_now);
    pl->addWidget(m_later);
    pl->addWidget(label(QStringLiteral("日期："), page));
    pl->addWidget(m_date);
    pl->addStretch(1);
    activity->addTab(page, QStringLiteral("活动设置"));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("jd_Bar"));
    // With a range of 0 to 1 and a value of 0, the bar stays empty until sendNow sets a range from
    // the number count.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    // The table has two columns: the number and its result. addOutcomeRow adds the refused numbers
    // first, then one row per broadcast recipient.
    m_outcomes = new QTableWidget(0, 2, this);
    m_outcomes->setObjectName(QStringLiteral("jg_Grid"));
    m_outcomes->setHorizontalHeaderLabels({QStringLiteral("手机"), QStringLiteral("发送结果")});
    m_outcomes->horizontalHeader()->setStretchLastSection(true);
    m_outcomes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outcomes->verticalHeader()->setVisible(false);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("log_Memo"));
    m_log->setReadOnly(true);
    m_log->setMaximumHeight(90);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("ok_Button"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("cl_Button"));
    // No button becomes the default when it takes focus, so pressing Enter does not press 确定.
    for (QPushButton* b : {m_ok, m_cancel}) b->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(label(QStringLiteral("手机号："), this));
    right->addWidget(m_numbers, 2);
    right->addWidget(label(QStringLiteral("发送内容"), this));
    right->addWidget(m_text, 1);
    auto* hints = new QHBoxLayout;
    hints->addWidget(label(QStringLiteral("移动,联通限制70以内，小灵通限制"), this));
    hints->addWidget(label(QStringLiteral("45以内"), this));
    hints->addStretch(1);
    right->addLayout(hints);
    right->addWidget(activity);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(m_grid, 1);
    middle->addLayout(left, 3);
    middle->addWidget(arrow);
    middle->addLayout(right, 2);

    auto* results = new QGroupBox(QStringLiteral("发送结果"), this);
    auto* rl = new QVBoxLayout(results);
    rl->addWidget(m_progress);
    rl->addWidget(m_outcomes, 1);
    rl->addWidget(m_log);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(caption);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    body->addLayout(middle, 3);
    body->addWidget(results, 2);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    resize(900, 640);

    // activated fires only on a user choice, not on addItem. The constructor's filling of the
    // combo therefore does not list cards; the explicit listCards call below does.
    connect(m_type, &QComboBox::activated, this, common::Guard([this] { listCards(); }));
    connect(arrow, &QPushButton::clicked, this, common::Guard([this] { copyNumbers(); }));
    // The date can be edited only while 定时发送 is checked.
    connect(m_later, &QRadioButton::toggled, m_date, &QWidget::setEnabled);
    connect(m_ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: the card types, every active card with a mobile number, then the gateway.
    m_date->setDate(SmsToday());
    // The empty first entry stands for all types. With it selected, cardCondition adds neither a
    // type nor a branch filter.
    m_type->addItem(QString());
    common::Guarded([this] {
        common::DataSet types;
        OpenQuery(QStringLiteral("select mch from s_card_type order by mch"), types);
        for (int r = 0; r < types.recordCount(); ++r) m_type->addItem(types.text(r, 0));
    });
    // The cards are listed after the type combo is filled. connectService runs last and outside
    // Guarded.
    common::Guarded([this] { listCards(); });
    connectService();
}

Tfrm_dxqf::~Tfrm_dxqf() = default;

// Builds the condition shared by listCards and copyNumbers. The 本店 box only counts when a type is
// chosen. Example: type 金卡 with 本店 checked gives kActiveWithMobile + " and type=" + the quoted
// type + " and gsbh=" + the quoted Sysinfo().gsbh.
QString Tfrm_dxqf::cardCondition() const
{
    QString where = QString::fromUtf8(kActiveWithMobile);
    const QString type = m_type->currentText();
    if (type.isEmpty()) return where;
    where += QStringLiteral(" and type=") + common::QuoteSql(type);
    if (m_ownBranch->isChecked()) where += QStringLiteral(" and gsbh=") + common::QuoteSql(Sysinfo().gsbh);
    return where;
}

void Tfrm_dxqf::listCards()
{
    // Asks for one row more than kListLimit, so an overflow shows without a count query: 1001 rows
    // mean more cards match than are shown.
    OpenQuery(QStringLiteral("select bh, mch, type, sjtel from V_card_gl where ") + cardCondition() +
                  QStringLiteral(" order by bh limit ") + QString::number(kListLimit + 1),
              m_cards);
    const bool more = m_cards.recordCount() > kListLimit;
    if (more) {
        // Drops the extra 1001st row, so the grid holds exactly kListLimit cards, and returns to
        // the first row.
        m_cards.last();
        m_cards.deleteCurrent();
        m_cards.mergeChanges();
        m_cards.first();
    }
    // The note tells the operator whether the list is cut short; the arrow button still copies
    // every matching number.
    m_listNote->setText(more ? QStringLiteral("只列出前 %1 张卡，箭头按钮加入全部手机号").arg(kListLimit)
                             : QStringLiteral("共 %1 张卡").arg(m_cards.recordCount()));
}

// Runs the same condition with no limit, so numbers beyond the 1000 listed cards are copied too.
// They are appended after whatever the box already holds. An empty result leaves the box
// untouched.
void Tfrm_dxqf::copyNumbers()
{
    common::DataSet numbers;
    OpenQuery(QStringLiteral("select sjtel from V_card_gl where ") + cardCondition() + QStringLiteral(" order by bh"),
              numbers);
    QStringList lines;
    for (int r = 0; r < numbers.recordCount(); ++r) lines << numbers.text(r, 0);
    if (lines.isEmpty()) return;
    m_numbers->appendPlainText(lines.join(QLatin1Char('\n')));
}

// The client is a child of the dialog, so it is deleted with the window. Both signals are
// connected before initSmsSocket and login run. The server, port, user and password come from
// ReadSmsAccount.
void Tfrm_dxqf::connectService()
{
    m_client = new sms::SmsClient(this);
    connect(m_client, &sms::SmsClient::loginState, this, &Tfrm_dxqf::onLoginState);
    connect(m_client, &sms::SmsClient::replyReceived, this, [this](const sms::ReplyRecord& reply) {
        // SmsReplyTexts turns each reply into display lines, which are logged one by one.
        for (const QString& line : SmsReplyTexts(reply.sender, reply.text, reply.extension)) log(line);
    });
    const SmsAccount account = ReadSmsAccount();
    m_client->initSmsSocket(account.server, account.port);
    m_client->login(account.user, account.password);
}

// state selects the event and error is the gateway's code. The error is turned into text once, up
// front, even for states that do not show it. Only a login answer with kNone sets m_loggedIn and
// enables sending. A failed login is both logged and shown in a message box; going offline clears
// m_loggedIn.
void Tfrm_dxqf::onLoginState(int state, int error)
{
    const QString text = m_client->smsErrorText(error).trimmed();
    switch (state) {
        case sms::SmsClient::kSocketError:
            log(QStringLiteral("socket错误: ") + text);
            break;
        case sms::SmsClient::kLoginAnswer:
            if (error != sms::error::kNone) {
                log(QStringLiteral("短信服务器登录失败: ") + text);
                common::Dialogs::message(QStringLiteral("短信服务器登录失败: ") + text);
                break;
            }
            m_loggedIn = true;
            log(QStringLiteral("登录成功!"));
            m_client->enableSendSms();
            break;
        case sms::SmsClient::kOffline:
            m_loggedIn = false;
            log(QStringLiteral("已离线"));
            break;
        case sms::SmsClient::kWordsReady:
            // The filter string holds the forbidden words separated by tabs; they are logged
            // separated by spaces, so "a\tb" shows as 禁用词语：a b.
            if (error == sms::error::kNone && !m_client->filterString().isEmpty())
                log(QStringLiteral("禁用词语：") +
                    m_client->filterString().split(QLatin1Char('\t')).join(QLatin1Char(' ')));
            break;
        default:
            break;
    }
}

// The numbers must be non-blank after trimming, but the text is checked untrimmed, so text made
// only of spaces passes. The 定时发送 radio chooses between saving for later and sending now.
void Tfrm_dxqf::confirm()
{
    const QString numbers = m_numbers->toPlainText();
    const QString text = m_text->toPlainText();
    if (numbers.trimmed().isEmpty()) {
        common::Dialogs::message(QStringLiteral("手机号不能为空！"));
        return;
    }
    if (text.isEmpty()) {
        common::Dialogs::message(QStringLiteral("发送内容不能为空！"));
        return;
    }
    if (m_later->isChecked())
        sendLater(numbers, text);
    else
        sendNow(numbers, text);
}

void Tfrm_dxqf::sendNow(const QString& numbers, const QString& text)
{
    const SmsRecipients recipients = ParseRecipients(numbers);
    // Discards the previous broadcast, together with its signal connections, before the table is
    // rebuilt.
    delete m_broadcast;
    m_outcomes->setRowCount(0);
    // Refused numbers take the top rows and are marked failed at once. m_outcomeOffset records how
    // many there are, so broadcast index i maps to row offset + i. Example: 2 bad and 3 good
    // numbers give rows 0–1 refused and rows 2–4 for broadcast indices 0–2.
    for (const QString& bad : recipients.invalid) addOutcomeRow(bad, QStringLiteral("失败：号码不正确，未发送"));
    m_outcomeOffset = int(recipients.invalid.size());
    // The maximum is at least 1, so the range is never 0 to 0; with no valid number the bar stays
    // empty.
    m_progress->setRange(0, std::max<int>(1, int(recipients.numbers.size())));
    m_progress->setValue(0);
    if (recipients.numbers.isEmpty()) {
        common::Dialogs::message(QStringLiteral("没有正确的手机号，短信未发送！"));
        return;
    }
    // Every valid number gets a 等待发送 row before start runs, so each recipientChanged index already
    // has its row.
    for (const QString& n : recipients.numbers) addOutcomeRow(n, QStringLiteral("等待发送"));
    m_broadcast = new SmsBroadcast(m_client, this);
    connect(m_broadcast, &SmsBroadcast::logLine, this, &Tfrm_dxqf::log);
    connect(m_broadcast, &SmsBroadcast::recipientChanged, this, &Tfrm_dxqf::onRecipientChanged);
    connect(m_broadcast, &SmsBroadcast::progress, m_progress, &QProgressBar::setValue);
    connect(m_broadcast, &SmsBroadcast::finishedAll, this, &Tfrm_dxqf::onFinished);
    // 确定 stays disabled while start runs, so a second click cannot begin another broadcast
    // meanwhile.
    m_ok->setEnabled(false);
    const QList<int> sequences = m_broadcast->start(recipients.numbers, text);
    m_ok->setEnabled(true);
    // start returns the sequence numbers of the submitted data; an empty list shows no message.
    if (!sequences.isEmpty()) {
        QStringList shown;
        for (int s : sequences) shown << QString::number(s);
        common::Dialogs::message(QStringLiteral("序号为：") + shown.join(QStringLiteral("、")) +
                                 QStringLiteral(" 的短信数据已送出"));
    }
}

// Nothing is sent here. A date before SmsToday is refused, but today is allowed. Refused numbers
// are dropped without being shown. The text file is written first, so it may already be saved when
// the numbers file fails; in that case neither local key is written.
void Tfrm_dxqf::sendLater(const QString& numbers, const QString& text)
{
    const QDate day = m_date->date();
    if (day < SmsToday()) {
        common::Dialogs::message(QStringLiteral("发送日期不能早于今天！"));
        m_date->setFocus();
        return;
    }
    const SmsRecipients recipients = ParseRecipients(numbers);
    if (recipients.numbers.isEmpty()) {
        common::Dialogs::message(QStringLiteral("没有正确的手机号，短信未保存！"));
        return;
    }
    if (!WriteSmsFile(QString::fromLatin1(kHolidayTextFile), text) ||
        !WriteSmsFile(QString::fromLatin1(kHolidayNumbersFile), recipients.numbers.join(QLatin1Char('\n')))) {
        common::Dialogs::message(QStringLiteral("保存失败"));
        return;
    }
    // kDxdayFsbs set to 1 marks a pending timed send; kDxdayDate holds its day as DateText.
    WriteLocal(QString::fromLatin1(localkeys::kDxdayFsbs), QStringLiteral("1"));
    WriteLocal(QString::fromLatin1(localkeys::kDxdayDate), common::DateText(day));
    log(QStringLiteral("定时短信 %1 发送，%2 个号码").arg(common::DateText(day)).arg(recipients.numbers.size()));
    common::Dialogs::message(QStringLiteral("保存成功！"));
}

void Tfrm_dxqf::addOutcomeRow(const QString& number, const QString& result)
{
    // Appends at the bottom; the table takes ownership of both items.
    const int row = m_outcomes->rowCount();
    m_outcomes->insertRow(row);
    m_outcomes->setItem(row, 0, new QTableWidgetItem(number));
    m_outcomes->setItem(row, 1, new QTableWidgetItem(result));
}

// index is the broadcast's recipient index, shifted by m_outcomeOffset to skip the refused rows. A
// missing item is skipped. Only failures turn red; a sent result keeps the default colour and
// shows the recipient's detail.
void Tfrm_dxqf::onRecipientChanged(int index)
{
    const SmsBroadcast::Recipient& r = m_broadcast->recipients().at(index);
    const QString result = r.outcome == SmsBroadcast::Outcome::Sent ? QStringLiteral("已发送 ") + r.detail
                                                                    : QStringLiteral("失败：") + r.detail;
    if (QTableWidgetItem* item = m_outcomes->item(m_outcomeOffset + index, 1)) {
        item->setText(result);
        if (r.outcome == SmsBroadcast::Outcome::Failed) item->setForeground(Qt::red);
    }
}

// Refused numbers count both as failures and in the total. Example: 2 refused and 10 submitted
// with 1 failure give total 12, success 9, failed 3.
void Tfrm_dxqf::onFinished()
{
    const int failed = m_broadcast->failures() + m_outcomeOffset;
    const int total = int(m_broadcast->recipients().size()) + m_outcomeOffset;
    log(QStringLiteral("发送完毕：%1 个号码，成功 %2 个，失败 %3 个").arg(total).arg(total - failed).arg(failed));
    if (failed > 0)
        common::Dialogs::message(
            QStringLiteral("有 %1 个号码的短信没有发出，请看发送结果中标为失败的号码").arg(failed));
}

void Tfrm_dxqf::log(const QString& line)
{
    m_log->appendPlainText(line);
    AppendSmsLog(line);
}

// On the first show only, moves the window 26 pixels up; m_moved keeps later shows from moving it
// again.
void Tfrm_dxqf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_moved) return;
    m_moved = true;
    move(x(), y() - 26);
}

void Tfrm_dxqf::keyPressEvent(QKeyEvent* event)
{
    // Escape rejects the dialog; every other key goes to QDialog.
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returns a new window parented to parent, which deletes it when the parent itself is deleted.
QDialog* CreateSmsBroadcastWindow(QWidget* parent)
{
    return new Tfrm_dxqf(parent);
}

}  // namespace client
