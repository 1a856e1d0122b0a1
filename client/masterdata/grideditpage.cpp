/*
 * Lets a grid of catalogue rows be edited in place, writing each posted row to the server at once.
 * GridEditPage watches its data set's state: entering Edit or Insert records the row, and
 * returning to Browse with pending changes hands the first change to the subclass's commitRow. A
 * refusal rolls the data set back and rebuilds the typed row in edit mode. SupplierPage and
 * DefinitionPage supply the query, the columns and the server writes; the factory functions name
 * the pages and wrap definition pages with a submit button.
 */
#include "client/masterdata/grideditpage.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

GridEditPage::GridEditPage(QWidget* parent) : QWidget(parent)
{
    m_grid = new DataGrid(this);
    m_grid->setDataSet(&m_rows);
    InstallGridRowKeys(m_grid->view());
    m_grid->view()->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction(QStringLiteral("删除"), m_grid->view());
    m_grid->view()->addAction(remove);
    // Guarded keeps an abandon raised while deleting, such as a refusal in deleteRow, from
    // escaping the action's slot.
    connect(remove, &QAction::triggered, this, [this] { common::Guarded([this] { removeCurrent(); }); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    // Each post, cancel or edit on the data set passes through onStateChanged, which is where rows
    // get written.
    connect(&m_rows, &common::DataSet::stateChanged, this, &GridEditPage::onStateChanged);
}

void GridEditPage::refresh()
{
    // The query runs before the columns are added, so on the first call the grid's fields exist
    // when addColumn names them; later calls only reload the rows.
    OpenQuery(listQuery(), m_rows);
    if (!m_columnsAdded) {
        m_columnsAdded = true;
        for (const auto& [caption, field] : columns()) m_grid->addColumn(caption, field, 120);
    }
}

// Recording the field before abandoning lets onStateChanged, which catches the abandon through
// Guarded, put the cursor back on that column.
void GridEditPage::refuse(const QString& message, const QString& field)
{
    m_focusField = field;
    common::Dialogs::message(message);
    common::Abandon();
}

void GridEditPage::onStateChanged()
{
    // m_busy blocks re-entry: the moveTo, cancelUpdates, append, edit and post calls below change
    // the state again and would otherwise start a second commit.
    if (m_busy) return;
    const auto state = m_rows.state();
    if (state == common::DataSet::State::Edit || state == common::DataSet::State::Insert) {
        // The edited row is remembered here because, by the time the state returns to Browse, the
        // cursor may already be on the row the user moved to.
        m_editRow = m_rows.currentRow();
        return;
    }
    // A post that changed nothing leaves changeCount at zero, so nothing is written.
    if (state != common::DataSet::State::Browse || m_rows.changeCount() == 0) return;

    m_busy = true;
    // Only the first pending change is taken; each post arrives through this handler on its own.
    const common::DataSet::Change change = m_rows.changes().first();
    const int row = m_editRow;
    const int back = m_rows.currentRow();
    // commitRow reads the data set's current row, so the cursor is moved onto the edited row first
    // and restored to `back` afterwards.
    m_rows.moveTo(row);
    m_focusField.clear();
    // Guarded's result is true only when commitRow finished without abandoning.
    const bool written = common::Guarded([&] { commitRow(change); });
    if (written) {
        m_rows.mergeChanges();
        m_rows.moveTo(back);
    } else {
        // Back to the row as typed, still being edited, cursor on the field at fault.
        m_rows.cancelUpdates();
        if (change.kind == common::DataSet::ChangeKind::Insert) {
            // A refused insert is rebuilt as a fresh appended row, so it may sit at a different
            // position than before; m_editRow is updated below to match.
            m_rows.append();
        } else {
            m_rows.moveTo(row);
            m_rows.edit();
        }
        // Values are restored by field index, relying on newValues following the data set's field
        // order.
        for (int i = 0; i < change.newValues.size(); ++i) m_rows.setValue(i, change.newValues[i]);
        const int column = m_rows.fieldIndex(m_focusField);
        // If the refusal named no field, or one not in the data set, fieldIndex is negative and
        // the cursor stays where it is.
        if (column >= 0) m_grid->view()->setCurrentIndex(m_grid->model()->index(m_rows.currentRow(), column));
        m_editRow = m_rows.currentRow();
    }
    m_busy = false;
}

void GridEditPage::removeCurrent()
{
    if (m_rows.recordCount() == 0) return;
    // A row being edited or inserted is cancelled first; cancelling an unposted insert can leave
    // the list empty, which ends the removal.
    if (m_rows.state() != common::DataSet::State::Browse) {
        m_rows.cancel();
        if (m_rows.recordCount() == 0) return;
    }
    if (!common::Dialogs::askOkCancel(QStringLiteral("确定删除吗！"), QStringLiteral("提示"))) return;
    // The server delete runs before the local one; if deleteRow abandons, the row stays in the
    // grid.
    deleteRow();
    // The local delete is merged straight away with m_busy set, so onStateChanged does not treat
    // it as an edit to commit.
    m_busy = true;
    m_rows.deleteCurrent();
    m_rows.mergeChanges();
    m_busy = false;
}

namespace {

// Suppliers: code and name required, the code unique.
class SupplierPage : public GridEditPage {
public:
    using GridEditPage::GridEditPage;

protected:
    QString listQuery() const override { return QStringLiteral("select * from s_jxc_gys order by bh"); }
    QList<std::pair<QString, QString>> columns() const override
    {
        return {{QStringLiteral("编号"), QStringLiteral("bh")},
                {QStringLiteral("名称"), QStringLiteral("mch")},
                {QStringLiteral("联系人"), QStringLiteral("lxr")},
                {QStringLiteral("联系方式"), QStringLiteral("tel")},
                {QStringLiteral("地址"), QStringLiteral("dzh")}};
    }
    void commitRow(const common::DataSet::Change& change) override
    {
        common::DataSet& r = rows();
        const QString code = r.text(u"bh").trimmed();
        if (code.isEmpty()) refuse(QStringLiteral("编号不能为空！"), QStringLiteral("bh"));
        if (r.text(u"mch").trimmed().isEmpty()) refuse(QStringLiteral("名称不能为空！"), QStringLiteral("mch"));
        const bool isNew = change.kind == common::DataSet::ChangeKind::Insert;
        // The code as read from the server, taken from the change's old values; a new row has
        // none.
        const QString oldCode = isNew ? QString() : change.oldValues.value(r.fieldIndex(u"bh")).toString();
        // The uniqueness query runs only when the code is new or was changed, so saving a row
        // under its own code does not find itself.
        if (code != oldCode && CountWhere(QStringLiteral("s_jxc_gys"), QStringLiteral("bh=") + common::QuoteSql(code)) > 0)
            refuse(QStringLiteral("编号重复！"), QStringLiteral("bh"));
        // Updates are keyed by the old code, so renaming a supplier's code rewrites the stored row
        // rather than adding one.
        if (isNew) InsertFromRowOrAbandon(QStringLiteral("s_jxc_gys"), r);
        else UpdateFromRow(QStringLiteral("s_jxc_gys"), r, QStringLiteral("bh=") + common::QuoteSql(oldCode));
    }
    void deleteRow() override
    {
        ExecSql(QStringLiteral("delete from s_jxc_gys where bh=") + common::QuoteSql(rows().text(u"bh")));
    }
};

// Custom member fields or follow-up items: names that can become columns; submitted by a
// procedure that applies them to the data table.
class DefinitionPage : public GridEditPage {
public:
    DefinitionPage(QWidget* parent, QString table, QString label, QString submitProcedure, QString deleteProcedure)
        : GridEditPage(parent), m_table(std::move(table)), m_label(std::move(label)), m_submit(std::move(submitProcedure)),
          m_delete(std::move(deleteProcedure))
    {
    }

    void submit()
    {
        // A row started but left empty is dropped; any other pending row is posted first.
        if (rows().state() == common::DataSet::State::Insert && rows().text(u"mch").trimmed().isEmpty())
            rows().cancel();
        else if (rows().state() != common::DataSet::State::Browse)
            rows().post();
        common::DataSet answer;
        OpenQuery(QStringLiteral("exec ") + m_submit, answer);
        // The procedure reports its outcome in a `result` field; "0" means failure and the list is
        // not reloaded.
        if (answer.text(u"result") == QLatin1String("0")) {
            common::Dialogs::message(m_label + QStringLiteral("提交失败"));
            return;
        }
        refresh();
        common::Dialogs::message(m_label + QStringLiteral("提交成功"));
    }

protected:
    QString listQuery() const override { return QStringLiteral("select mch,oldmch,editflag,cjflag,zoldmch from ") + m_table; }
    QList<std::pair<QString, QString>> columns() const override { return {{m_label + QStringLiteral("名称"), QStringLiteral("mch")}}; }
    void commitRow(const common::DataSet::Change& change) override
    {
        common::DataSet& r = rows();
        const QString name = r.text(u"mch").trimmed();
        if (name.isEmpty()) refuse(m_label + QStringLiteral("名称不能为空！"), QStringLiteral("mch"));
        // `name` is known to be non-empty here because refuse never returns.
        if (name.at(0).isDigit()) refuse(m_label + QStringLiteral("名称的开头不能是数字"), QStringLiteral("mch"));
        for (const QChar c : name) {
            // Allowed characters are the CJK block U+4E00 to U+9FFF, ASCII letters, digits and
            // underscore. For example "会员_2" passes, "2会员" fails the first-digit rule above, and
            // "会员 2" fails on the space.
            const bool ok = (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                            (c >= u'0' && c <= u'9') || c == u'_';
            if (!ok) refuse(m_label + QStringLiteral("名称只能由汉字、字母、数字和下划线组成"), QStringLiteral("mch"));
        }
        if (change.kind == common::DataSet::ChangeKind::Insert) {
            // A new name goes into mch, oldmch and zoldmch alike with both flags 0; the same
            // quoted name fills each %2.
            ExecSql(QStringLiteral("insert into %1 (mch, oldmch, zoldmch, editflag, cjflag) values (%2, %2, %2, 0, 0)")
                        .arg(m_table, common::QuoteSql(name)));
        } else {
            const QString before = change.oldValues.value(r.fieldIndex(u"mch")).toString().trimmed();
            // A rename is keyed by the name as read and marks the row with editflag=1.
            ExecSql(QStringLiteral("update %1 set mch=%2, editflag=1 where mch=%3").arg(m_table, common::QuoteSql(name), common::QuoteSql(before)));
        }
    }
    void deleteRow() override
    {
        common::DataSet answer;
        // The delete procedure gets both the current name and the zoldmch value.
        OpenQuery(QStringLiteral("exec  %1 %2,%3").arg(m_delete, common::QuoteSql(rows().text(u"mch")), common::QuoteSql(rows().text(u"zoldmch"))),
                  answer);
    }

private:
    QString m_table;
    QString m_label;
    QString m_submit;
    QString m_delete;
};

// Wraps a DefinitionPage in a holder widget with its submit button under it; the object names are
// built from the table name, for example "s_zdy_xm_Page".
QWidget* definitionPage(QWidget* parent, const QString& table, const QString& label, const QString& submit, const QString& del,
                        const QString& button)
{
    auto* holder = new QWidget(parent);
    auto* page = new DefinitionPage(holder, table, label, submit, del);
    page->setObjectName(table + QStringLiteral("_Page"));
    // Its key (F2 or F3) is the settings window's, which knows the page that is current.
    auto* submitButton = new QPushButton(button, holder);
    submitButton->setObjectName(table + QStringLiteral("_submit_Button"));
    // With autoDefault off, Enter inside the grid does not click the submit button.
    submitButton->setAutoDefault(false);
    QObject::connect(submitButton, &QPushButton::clicked, holder, [page] { common::Guarded([page] { page->submit(); }); });
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(page, 1);
    layout->addWidget(submitButton, 0, Qt::AlignRight);
    return holder;
}

}  // namespace

GridEditPage* CreateSupplierPage(QWidget* parent)
{
    auto* page = new SupplierPage(parent);
    page->setObjectName(QStringLiteral("gys_Page"));
    return page;
}

QWidget* CreateCustomFieldPage(QWidget* parent)
{
    return definitionPage(parent, QStringLiteral("s_zdy_xm"), QStringLiteral("自定义项目"), QStringLiteral("p_crt_gz_table"),
                          QStringLiteral("p_del_zd"), QStringLiteral("提交(F2)"));
}

QWidget* CreateFollowUpItemPage(QWidget* parent)
{
    return definitionPage(parent, QStringLiteral("s_zdy_hy_gzk"), QStringLiteral("会员跟踪服务项目"), QStringLiteral("p_crt_hy_gzk"),
                          QStringLiteral("p_del_gzk"), QStringLiteral("提交(F3)"));
}

}  // namespace client
