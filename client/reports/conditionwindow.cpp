/*
 * Builds the report condition windows as one dialog whose rows depend on the ConditionKind. Every
 * kind gets a start and an end date-time. Chzh adds member edits, Czjl an operation list, every
 * other kind a branch list, and Khlx also a sale-kind list. The constructor only lays out widgets
 * and leaves the branch list empty. fillBranches loads that list from s_Gs, save refuses an
 * unchosen branch for Spml, and period reads the widgets back into a ReportPeriod. Widgets a kind
 * does not create stay null, and fillBranches and period test each pointer before use.
 */
#include "client/reports/conditionwindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

namespace {

// Object name of the window by kind; None and Month, like any value outside the listed cases, fall
// through to the plain "Form_tj".
const char* className(ConditionKind kind)
{
    switch (kind) {
        case ConditionKind::Chzh:
            return "Form_tj_chzh";
        case ConditionKind::Qxj:
            return "Form_tj_qxj";
        case ConditionKind::Czjl:
            return "Form_tj_czjl";
        case ConditionKind::Khlx:
            return "Form_tj_khlx";
        case ConditionKind::Spml:
            return "Form_tj_spml";
        case ConditionKind::None:
        case ConditionKind::Month:
            break;
    }
    return "Form_tj";
}

// A line edit with the given object name and the shared common::QuoteRefusal event filter
// installed; every member edit of the window is made through here.
QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->installEventFilter(common::QuoteRefusal::instance());
    return e;
}

}  // namespace

ConditionWindow::ConditionWindow(ConditionKind kind, bool mayChooseBranch, const QString& ownBranch, QWidget* parent)
    : OkCancelDialog(parent), m_kind(kind), m_mayChooseBranch(mayChooseBranch), m_ownBranch(ownBranch)
{
    setObjectName(QString::fromLatin1(className(kind)));
    // Chzh and Khlx are titled "设置查询条件", Spml "信息窗", and every other kind "设置信息".
    setWindowTitle(kind == ConditionKind::Chzh || kind == ConditionKind::Khlx ? QStringLiteral("设置查询条件")
                   : kind == ConditionKind::Spml                              ? QStringLiteral("信息窗")
                                                                              : QStringLiteral("设置信息"));
    auto* form = new QFormLayout;
    const QDate today = QDate::currentDate();
    // The default period starts at 00:00 of MonthStart(today) and ends today at the current time,
    // so it covers up to the moment the window was built.
    m_startDate = new QDateEdit(MonthStart(today), this);
    m_startDate->setObjectName(QStringLiteral("beg_date"));
    m_endDate = new QDateEdit(today, this);
    m_endDate->setObjectName(QStringLiteral("end_date"));
    m_startTime = new QTimeEdit(QTime(0, 0), this);
    m_startTime->setObjectName(QStringLiteral("beg_time"));
    m_endTime = new QTimeEdit(QTime::currentTime(), this);
    m_endTime->setObjectName(QStringLiteral("end_time"));
    // Both date edits share the same display format and a calendar popup; the two time edits show
    // seconds.
    for (QDateEdit* d : {m_startDate, m_endDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {m_startTime, m_endTime}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Each date shares one form row with its time, so the form has a single start row and a single
    // end row.
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(m_startDate);
    startRow->addWidget(m_startTime);
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(m_endDate);
    endRow->addWidget(m_endTime);
    form->addRow(QStringLiteral("起始日期："), startRow);
    form->addRow(QStringLiteral("终止日期："), endRow);

    // Only Chzh creates the member edits; for other kinds the three pointers stay null and period
    // leaves the matching fields empty.
    if (kind == ConditionKind::Chzh) {
        m_cardNo = edit(this, "cardbh_Edit");
        m_memberNo = edit(this, "hybh_Edit");
        m_memberName = edit(this, "mch_Edit");
        form->addRow(QStringLiteral("会员卡号："), m_cardNo);
        form->addRow(QStringLiteral("会员编号："), m_memberNo);
        form->addRow(QStringLiteral("会员姓名："), m_memberName);
    }
    // The first operation item is empty, so by default period reports an empty operation. Czjl
    // gets no branch list: m_branch stays null, fillBranches returns at once, and period still
    // sets the own branch when the user may not choose.
    if (kind == ConditionKind::Czjl) {
        m_operation = new QComboBox(this);
        m_operation->setObjectName(QStringLiteral("czlx_ComboBox"));
        m_operation->addItems({QString(), QStringLiteral("取现"), QStringLiteral("过户"), QStringLiteral("补卡"),
                               QStringLiteral("挂失"), QStringLiteral("解挂"), QStringLiteral("停用"),
                               QStringLiteral("启用"), QStringLiteral("注销"), QStringLiteral("修改类型"),
                               QStringLiteral("修改密码"), QStringLiteral("加分"), QStringLiteral("延时"),
                               QStringLiteral("请假")});
        form->addRow(QStringLiteral("操作类型："), m_operation);
    } else {
        m_branch = new QComboBox(this);
        m_branch->setObjectName(QStringLiteral("gsbh_ComboBox"));
        form->addRow(QStringLiteral("分支机构："), m_branch);
        if (!m_mayChooseBranch) {
            // Others work on their own branch: the list is hidden (cash and area summaries) or
            // shows their branch, disabled.
            m_branch->setEnabled(false);
            // Only Qxj hides both the list and its form label; the other kinds keep the disabled
            // list in view.
            if (kind == ConditionKind::Qxj) {
                m_branch->hide();
                form->labelForField(m_branch)->hide();
            }
        }
    }
    // The sale-kind list is not kept in a member, so period does not read it.
    if (kind == ConditionKind::Khlx) {
        auto* saleKind = new QComboBox(this);
        saleKind->setObjectName(QStringLiteral("xslx_ComboBox"));
        saleKind->addItems({QStringLiteral("全部"), QStringLiteral("会员"), QStringLiteral("散客")});
        form->addRow(QStringLiteral("销售类型："), saleKind);
    }
    // The form comes first, then the OK/Cancel row supplied by OkCancelDialog::buttonRow.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow());
}

void ConditionWindow::fillBranches()
{
    // No branch list exists for Czjl, so there is nothing to fill.
    if (!m_branch) return;
    common::DataSet branches;
    OpenQuery(QStringLiteral("select bh,mch from s_Gs order by bh"), branches);
    // Clearing first lets repeated calls refill the list without duplicating items.
    m_branch->clear();
    if (m_mayChooseBranch) m_branch->addItem(QStringLiteral("所有"));
    for (int r = 0; r < branches.recordCount(); ++r) {
        const QString code = branches.text(r, 0).trimmed();
        // A user without the choice gets only the row whose trimmed code equals m_ownBranch. The
        // list is therefore empty when no branch has that code.
        if (!m_mayChooseBranch && code != m_ownBranch) continue;
        m_branch->addItem(code + QLatin1Char('-') + branches.text(r, 1).trimmed());
    }
    // For Spml with a free choice nothing starts selected, so currentText is empty and save
    // refuses until a branch is picked.
    if (m_kind == ConditionKind::Spml && m_mayChooseBranch) m_branch->setCurrentIndex(-1);
}

void ConditionWindow::save()
{
    // Checked for Spml only, and only while the list is visible and its text is empty; every other
    // kind goes straight to accept.
    if (m_kind == ConditionKind::Spml && m_branch && m_branch->isVisible() && m_branch->currentText().isEmpty())
        common::AbandonWith(QStringLiteral("请选择分支机构"));
    accept();
}

ReportPeriod ConditionWindow::period() const
{
    ReportPeriod p;
    // Each date is combined with its own time edit. For example, 2 and 00:00:00 with 15 and
    // 18:30:00 give a period from the 2nd at midnight to the 15th at 18:30.
    p.start = QDateTime(m_startDate->date(), m_startTime->time());
    p.end = QDateTime(m_endDate->date(), m_endTime->time());
    // A user without the choice always gets m_ownBranch, whatever the list shows. "所有" leaves the
    // branch empty. Any other item keeps the text before the first "-", so "01-Main" gives "01".
    if (!m_mayChooseBranch)
        p.branch = m_ownBranch;
    else if (m_branch && m_branch->currentText() != QStringLiteral("所有"))
        p.branch = m_branch->currentText().section(QLatin1Char('-'), 0, 0);
    if (m_operation) p.operation = m_operation->currentText();
    if (m_cardNo) p.cardNo = m_cardNo->text().trimmed();
    if (m_memberNo) p.memberNo = m_memberNo->text().trimmed();
    if (m_memberName) p.memberName = m_memberName->text().trimmed();
    return p;
}

}  // namespace client
