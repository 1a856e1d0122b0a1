/*
 * Runs the cashier's shift-handover dialog. On first show it reads the operator's shift start, the
 * amount the previous handover on this computer left, and the last document row. It then reads the
 * shift totals up to that row and fills the read-only fields from them. The cashier types the cash
 * handed in and the cash left over. Confirming books the handover against the same last row, reads
 * the booked row back into the figures, disables confirm and enables print. Printing or previewing
 * builds the voucher from those figures and then closes the dialog, while the second tab queries
 * earlier handovers up to the chosen date.
 */
#include "client/frontdesk/tform_jbgl.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/core/captionbar.h"
#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "client/core/sysinfo.h"
#include "client/core/voucherprint.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

using common::Money;

namespace {

const char kFailed[] = "交班失败！";

// Every figure field on the page shows its amount with two decimals.
QString Shown(Money value)
{
    return value.toString(2);
}

// The amount a typed field holds; empty is 0.
Money Typed(QLineEdit* field)
{
    if (field->text().trimmed().isEmpty()) field->setText(QStringLiteral("0"));
    return NumberValue(field->text());
}

}  // namespace

TForm_jbgl::TForm_jbgl(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm_jbgl"));
    setWindowTitle(QStringLiteral("交班管理"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* bar = new CaptionBar(this);
    layout->addWidget(bar);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->addTab(buildCurrentTab(), QStringLiteral("当前交班信息"));
    m_tabs->addTab(buildHistoryTab(), QStringLiteral("历史交班信息"));
    layout->addWidget(m_tabs, 1);
    // The history tab runs its query only after load has run, because load sets the date that the
    // query uses.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && m_loaded) common::Guarded([this] { queryHistory(); });
    });
    // Taken here, before load, so setComputerName can replace it before the window is first shown.
    m_computer = ComputerName();
    resize(560, 520);
}

QWidget* TForm_jbgl::buildCurrentTab()
{
    auto* page = new QWidget(m_tabs);
    auto* grid = new QGridLayout(page);
    const QList<QPair<const char*, const char*>> fields{
        {"xj_Edit", "现金收入："},     {"yinlian_Edit", "银联刷卡："}, {"chzh_Edit", "储 值 卡："},
        {"yhq_Edit", "优 惠 劵："},    {"jck_Edit", "计 次 卡："},     {"xsk_Edit", "限 时 卡："},
        {"qd_Edit", "签单金额："},     {"zje_Edit", "营业款总额："},   {"qbjj_Edit", "前班交接："},
        {"sjje_Edit", "上交营业款："}, {"xfje_Edit", "下放营业款："}};
    int row = 0;
    for (const auto& [name, caption] : fields) {
        auto* edit = new QLineEdit(QStringLiteral("0.00"), page);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAlignment(Qt::AlignRight);
        grid->addWidget(new QLabel(QString::fromUtf8(caption), page), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        // A note spanning both columns follows the total row, which pushes every later field down
        // one row.
        if (QLatin1String(name) == QLatin1String("zje_Edit")) {
            grid->addWidget(new QLabel(QStringLiteral("注意：营业总额只有现金、银联刷卡、优惠券"), page), row++, 0, 1,
                            2);
        }
        // Only the two cash amounts accept input, limited to unsigned decimal keys, and the
        // dialog's event filter moves Enter between them. The other fields are read-only and never
        // take focus.
        const bool typed =
            QLatin1String(name) == QLatin1String("sjje_Edit") || QLatin1String(name) == QLatin1String("xfje_Edit");
        if (typed) {
            NumberKeyFilter::install(edit, kUnsignedDecimalKeys);
            edit->installEventFilter(this);
        } else {
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::NoFocus);
        }
    }
    // findChild searches down from the dialog, and it finds these edits because the page already
    // hangs under m_tabs, which is a child of the dialog.
    m_handedIn = field(QStringLiteral("sjje_Edit"));
    m_leftOver = field(QStringLiteral("xfje_Edit"));
    grid->addWidget(new QLabel(QStringLiteral("交班员工："), page), row, 0);
    m_operator = new QLabel(page);
    m_operator->setObjectName(QStringLiteral("czy_label"));
    grid->addWidget(m_operator, row++, 1);

    auto* buttons = new QHBoxLayout;
    m_confirm = new QPushButton(QStringLiteral("确定交班[F2]"), page);
    m_confirm->setObjectName(QStringLiteral("qd_Button"));
    m_print = new QPushButton(QStringLiteral("打印记录[F5"), page);
    m_print->setObjectName(QStringLiteral("dy_Button"));
    m_print->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("关闭[Esc]"), page);
    close->setObjectName(QStringLiteral("cl_Button"));
    auto* preview = new QPushButton(QStringLiteral("打印预览"), page);
    preview->setObjectName(QStringLiteral("yl_Button"));
    // No button takes focus or acts as the default, so Enter in a cash field is left to the event
    // filter instead of pressing a button.
    for (QPushButton* b : {m_confirm, m_print, close, preview}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    connect(m_confirm, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(m_print, &QPushButton::clicked, this, common::Guard([this] { print(false); }));
    connect(preview, &QPushButton::clicked, this, common::Guard([this] { print(true); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    grid->addLayout(buttons, row, 0, 1, 2);
    return page;
}

QWidget* TForm_jbgl::buildHistoryTab()
{
    auto* page = new QWidget(m_tabs);
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日期："), page));
    m_historyDate = new QDateTimeEdit(page);
    m_historyDate->setObjectName(QStringLiteral("rq_DateTimePicker"));
    m_historyDate->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    m_historyDate->setCalendarPopup(true);
    top->addWidget(m_historyDate);
    auto* query = new QPushButton(QStringLiteral("查询"), page);
    query->setObjectName(QStringLiteral("cx_Button"));
    query->setAutoDefault(false);
    top->addWidget(query);
    top->addStretch(1);
    layout->addLayout(top);
    m_historyGrid = new DataGrid(page);
    m_historyGrid->setObjectName(QStringLiteral("DBGridEh1"));
    const QList<QPair<const char*, const char*>> columns{
        {"czy", "收银员"},   {"begrq", "上班日期"},  {"endrq", "下班日期"}, {"xj", "现金"},
        {"yinlian", "银联"}, {"chzh", "储值"},       {"yhq", "优惠劵"},     {"qd", "签单"},
        {"zje", "总金额"},   {"sjje", "上交营业款"}, {"xfje", "下放营业款"}};
    for (const auto& [fieldName, caption] : columns)
        m_historyGrid->addColumn(QString::fromUtf8(caption), QString::fromLatin1(fieldName), 80);
    m_historyGrid->setDataSet(&m_history);
    layout->addWidget(m_historyGrid, 1);
    connect(query, &QPushButton::clicked, this, common::Guard([this] { queryHistory(); }));
    return page;
}

QLineEdit* TForm_jbgl::field(const QString& objectName) const
{
    return findChild<QLineEdit*>(objectName);
}

QPushButton* TForm_jbgl::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void TForm_jbgl::load()
{
    // Set first, so a load that is abandoned part way is not run again when the window is shown
    // again.
    m_loaded = true;
    m_historyDate->setDateTime(QDateTime::currentDateTime());
    m_operator->setText(Sysinfo().czymch);
    m_tabs->setCurrentIndex(0);
    common::DataSet rows;
    // If the operator has no row in s_czy, the shift start stays empty and is booked that way.
    OpenQuery(QStringLiteral("select * from s_czy where bh=") + common::QuoteSql(Sysinfo().czy), rows);
    m_shiftStart = rows.isEmpty() ? QString() : rows.text(u"sbrq");
    OpenQuery(PreviousHandoverSql(m_computer), rows);
    // If this computer has no earlier handover, the previous amount is zero.
    m_previous = rows.isEmpty() ? Money() : rows.money(u"xfje");
    // The documents shown are those up to the last row now; the handover books exactly them.
    OpenQuery(LastDocumentRowSql(), rows);
    // Read before the figures, so ShiftFiguresSql and, later, HandoverSql both use the same
    // lastId.
    m_lastId = rows.value(u"lastid").toLongLong();
    OpenQuery(ShiftFiguresSql(Sysinfo().czy, m_lastId), rows);
    // The figures query returns whole cents: 12345 becomes 123.45 and shows as "123.45". A null
    // column reads as 0.
    const auto cents = [&rows](QStringView name) { return Money::fromCents(rows.value(name).toLongLong()); };
    m_figures.xj = cents(u"xj");
    m_figures.yinlian = cents(u"yinlian");
    m_figures.chzh = cents(u"chzh");
    m_figures.yhq = cents(u"yhq");
    m_figures.jck = cents(u"jck");
    m_figures.xsk = cents(u"xsk");
    m_figures.qd = cents(u"qd");
    showFigures();
}

void TForm_jbgl::showFigures()
{
    field(QStringLiteral("xj_Edit"))->setText(Shown(m_figures.xj));
    field(QStringLiteral("yinlian_Edit"))->setText(Shown(m_figures.yinlian));
    field(QStringLiteral("chzh_Edit"))->setText(Shown(m_figures.chzh));
    field(QStringLiteral("yhq_Edit"))->setText(Shown(m_figures.yhq));
    field(QStringLiteral("jck_Edit"))->setText(Shown(m_figures.jck));
    field(QStringLiteral("xsk_Edit"))->setText(Shown(m_figures.xsk));
    field(QStringLiteral("qd_Edit"))->setText(Shown(m_figures.qd));
    // ShiftFigures::total adds only cash, UnionPay and coupon. Stored value, counts, limited-time
    // and signed amounts are shown but are not part of the total.
    field(QStringLiteral("zje_Edit"))->setText(Shown(m_figures.total()));
    field(QStringLiteral("qbjj_Edit"))->setText(Shown(m_previous));
}

void TForm_jbgl::confirm()
{
    // Prevents booking twice even when confirm is called directly rather than through the button
    // or F2.
    if (m_booked) return;
    HandoverArgs a;
    a.czy = Sysinfo().czy;
    a.gsbh = Sysinfo().gsbh;
    a.figures = m_figures;
    a.sjje = Typed(m_handedIn);
    a.xfje = Typed(m_leftOver);
    a.sbrq = m_shiftStart;
    a.computer = m_computer;
    a.lastId = m_lastId;
    common::DataSet answer;
    OpenQuery(HandoverSql(a), answer);
    const QString id = answer.text(u"result").trimmed();
    // The procedure returns the new handover's id in "result". Empty or "0" means nothing was
    // booked, and Abandon ends the action with m_booked still false.
    if (id.isEmpty() || id == QLatin1String("0")) {
        InfoBox(QString::fromUtf8(kFailed));
        common::Abandon();
    }
    // Marked as booked before the row is read back, so a failing read cannot let the same handover
    // be booked again.
    m_booked = true;
    m_confirm->setEnabled(false);
    m_print->setEnabled(true);
    // The voucher shows what was booked.
    common::DataSet row;
    // The id goes through toLongLong, so the query receives a plain number; text that is not a
    // number becomes 0.
    OpenQuery(QStringLiteral("select * from t_jbgl where id=") + QString::number(id.toLongLong()), row);
    // If the booked row is not found, the figures stay as computed when the window opened.
    if (row.isEmpty()) return;
    m_figures.xj = row.money(u"xj");
    m_figures.yinlian = row.money(u"yinlian");
    m_figures.chzh = row.money(u"chzh");
    m_figures.yhq = row.money(u"yhq");
    m_figures.jck = row.money(u"jck");
    m_figures.xsk = row.money(u"xsk");
    m_figures.qd = row.money(u"qd");
    showFigures();
}

void TForm_jbgl::print(bool preview)
{
    // Printing needs a booked handover, but the preview can be shown at any time.
    if (!preview && !m_booked) return;
    const QStringList values = HandoverVoucherValues(m_previous, m_figures, NumberValue(m_handedIn->text()),
                                                     NumberValue(m_leftOver->text()), Sysinfo().czymch);
    PrintVoucher(values, HandoverVoucherLabels(), preview, this);
    // The dialog closes with accept after both printing and previewing.
    accept();
}

void TForm_jbgl::queryHistory()
{
    OpenQuery(HandoverHistorySql(m_historyDate->dateTime(), Sysinfo().gsbh, Sysinfo().isAdmin()), m_history);
}

void TForm_jbgl::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded) return;
    if (!common::Guarded([this] { load(); })) return;
    // Moves the window up by 26 pixels, but never above the top of the screen.
    move(x(), qMax(0, y() - 26));
    m_handedIn->setFocus();
    m_handedIn->selectAll();
}

void TForm_jbgl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Escape:
            reject();
            return;
        case Qt::Key_F2:
            // F2 and F5 follow the buttons' enabled state, so the keys cannot book twice or print
            // before booking.
            if (m_confirm->isEnabled()) common::Guarded([this] { confirm(); });
            return;
        case Qt::Key_F5:
            if (m_print->isEnabled()) common::Guarded([this] { print(false); });
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

bool TForm_jbgl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_handedIn || watched == m_leftOver)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter swaps focus between the two cash fields and is consumed, so it never presses a
        // button or closes the dialog.
        if (IsEnterKey(key)) {
            (watched == m_handedIn ? m_leftOver : m_handedIn)->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QDialog* CreateHandoverWindow(QWidget* parent)
{
    return new TForm_jbgl(parent);
}

}  // namespace client
