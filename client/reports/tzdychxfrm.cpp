/*
 * Edits and saves named sets of query conditions for one table, then returns their combined
 * condition text. A set is made of T_wnchx_tj rows with that table as name and the set as tjname,
 * and the usable fields come from T_wnchx_zd. On the first show, open() lists the set names, reads
 * the field catalogue and the table's columns, and loads the first set into a six-column grid.
 * ConditionValueDelegate picks each cell's editor, and storeLine checks a line through
 * StoreConditionLine whenever the cursor leaves it. confirm() checks every line, builds and tests
 * the condition, replaces the stored set in one command and keeps the text for AskCondition.
 * m_loading turns storeLine off while the grid is refilled.
 */
#include "client/reports/tzdychxfrm.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/core/permissions.h"
#include "client/core/sysinfo.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm");
const QString kOtherBranches = QStringLiteral("查询其它分支机构");

// The keys follow the grid's column order, so `column` must lie in 0..5.
const char* columnKey(int column)
{
    static const char* keys[] = {"zkh", "zdmch", "tj", "zhi", "ykh", "gxmch"};
    return keys[column];
}

// Turns the column key of a refusal back into a grid column. An unknown key falls back to the
// field column.
int columnOfKey(const QString& key)
{
    for (int c = 0; c < Tzdychxfrm::ColumnCount; ++c)
        if (key == QLatin1String(columnKey(c))) return c;
    return Tzdychxfrm::Zdmch;
}

// Boolean as the SQL literal 1 or 0.
QString b(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

// The editors of the condition grid: the brackets take only their own character, field,
// operator and relation come from their pick lists, a value from its catalogue list or, for a
// date field, from a date and time editor.
class ConditionValueDelegate : public QStyledItemDelegate {
public:
    // Parented to the window, which owns the delegate and whose catalogue and grid it reads.
    explicit ConditionValueDelegate(Tzdychxfrm* window) : QStyledItemDelegate(window), m_window(window) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int column = index.column();
        if (column == Tzdychxfrm::Zkh || column == Tzdychxfrm::Ykh) {
            auto* edit = new QLineEdit(parent);
            // The validator must match the whole text, so a bracket cell holds either nothing or
            // exactly one bracket of its own kind.
            const QString pattern = column == Tzdychxfrm::Zkh ? QStringLiteral("\\(?") : QStringLiteral("\\)?");
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
            return edit;
        }
        if (column == Tzdychxfrm::Zdmch || column == Tzdychxfrm::Tj || column == Tzdychxfrm::Gxmch) {
            auto* box = new QComboBox(parent);
            if (column == Tzdychxfrm::Zdmch)
                for (const QueryField& f : m_window->m_catalogue) box->addItem(f.mch.trimmed());
            else if (column == Tzdychxfrm::Tj)
                box->addItems(ConditionOperators());
            else
                box->addItems(QStringList{QString()} + ConditionRelations());
            return box;
        }
        // The value editor depends on the line's field text: a name containing "日期" gets a
        // date-time editor.
        const QString shown = m_window->m_grid->item(index.row(), Tzdychxfrm::Zdmch)->text().trimmed();
        if (shown.contains(QStringLiteral("日期"))) {
            auto* edit = new QDateTimeEdit(parent);
            edit->setDisplayFormat(kDateFormat);
            edit->setCalendarPopup(true);
            return edit;
        }
        const QueryField* field = m_window->fieldOf(shown);
        // A catalogue field with a non-empty zhi query gets an editable box filled from that
        // query's zhi column. If the query fails, the box is empty but the value can still be
        // typed.
        if (field && !field->zhi.trimmed().isEmpty()) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->lineEdit()->installEventFilter(common::QuoteRefusal::instance());
            common::DataSet values;
            if (TryOpenQuery(field->zhi, values))
                for (int r = 0; r < values.recordCount(); ++r)
                    box->addItem(values.text(r, values.fieldIndex(u"zhi")).trimmed());
            return box;
        }
        auto* edit = new QLineEdit(parent);
        edit->installEventFilter(common::QuoteRefusal::instance());
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            if (box->isEditable())
                box->setEditText(text);
            else
                box->setCurrentIndex(std::max(0, box->findText(text)));
        } else if (auto* at = qobject_cast<QDateTimeEdit*>(editor)) {
            const QDateTime value = QDateTime::fromString(text, kDateFormat);
            // A value that does not parse in kDateFormat opens at today, 00:00.
            at->setDateTime(value.isValid() ? value : QDateTime(QDate::currentDate(), QTime(0, 0)));
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else if (auto* at = qobject_cast<QDateTimeEdit*>(editor))
            model->setData(index, at->dateTime().toString(kDateFormat));
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    Tzdychxfrm* m_window;
};

Tzdychxfrm::Tzdychxfrm(int mode, QWidget* parent) : QDialog(parent), m_mode(mode), m_table(UniversalQueryTable(mode))
{
    setObjectName(QStringLiteral("zdychxfrm"));
    setWindowTitle(QStringLiteral("自定义查询"));
    m_setName = new QComboBox(this);
    m_setName->setObjectName(QStringLiteral("mkmch_ComboBox"));
    m_setName->setEditable(true);
    m_setName->setInsertPolicy(QComboBox::NoInsert);
    m_setName->lineEdit()->installEventFilter(common::QuoteRefusal::instance());
    auto* deleteSetButton = new QPushButton(QStringLiteral("删除"), this);
    deleteSetButton->setObjectName(QStringLiteral("sc_Button"));
    deleteSetButton->setAutoDefault(false);
    connect(deleteSetButton, &QPushButton::clicked, this, common::Guard([this] { deleteSet(); }));
    // Picking a set in the list loads it; finishing a typed name checks that it is not already
    // stored.
    connect(m_setName, &QComboBox::textActivated, this,
            [this](const QString& name) { common::Guarded([&] { loadSet(name); }); });
    connect(m_setName->lineEdit(), &QLineEdit::editingFinished, this, common::Guard([this] { checkSetName(); }));

    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("左括号"), QStringLiteral("字段"), QStringLiteral("条件"),
                                       QStringLiteral("值"), QStringLiteral("右括号"), QStringLiteral("逻辑关系")});
    m_grid->setItemDelegate(new ConditionValueDelegate(this));
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(Zkh, 50);
    m_grid->setColumnWidth(Zdmch, 110);
    m_grid->setColumnWidth(Tj, 60);
    m_grid->setColumnWidth(Zhi, 150);
    m_grid->setColumnWidth(Ykh, 50);
    m_grid->installEventFilter(this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-click offers one action, deleting the current line, which also deletes its stored row.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* remove = menu.addAction(QStringLiteral("删除"));
        if (menu.exec(m_grid->viewport()->mapToGlobal(at)) == remove) common::Guarded([this] { deleteLine(); });
    });

    m_ok = new QPushButton(QStringLiteral("确  定[&Y]"), this);
    m_ok->setObjectName(QStringLiteral("qd_Button"));
    auto* cancel = new QPushButton(QStringLiteral("取  消[&N]"), this);
    cancel->setObjectName(QStringLiteral("qx_Button"));
    auto* reset = new QPushButton(QStringLiteral("重置字段值[&D]"), this);
    reset->setObjectName(QStringLiteral("cz_Button"));
    for (QPushButton* button : {m_ok, cancel, reset}) button->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, [this] { resetValues(); });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("模块名称："), this));
    top->addWidget(m_setName, 1);
    top->addWidget(deleteSetButton);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(reset);
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(new QLabel(QStringLiteral("↓ 或 Insert 增加一行"), this));
    layout->addLayout(bottom);
    resize(640, 380);
}

void Tzdychxfrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_opened) return;
    m_opened = true;
    common::Guarded([this] { open(); });
}

void Tzdychxfrm::open()
{
    const QString table = common::QuoteSql(m_table);
    QString branchExclusion;
    // Modes 1 and 3, administrators and holders of the "查询其它分支机构" permission see every catalogue
    // field; everyone else gets the catalogue without the field gsbh.
    if (m_mode != 1 && m_mode != 3 && !Sysinfo().isAdmin() && !HasPermission(kOtherBranches))
        branchExclusion = QStringLiteral(" and zd<>'gsbh'");

    common::DataSet names;
    OpenQuery(QStringLiteral("select distinct tjname from T_wnchx_tj where name=") + table +
                  QStringLiteral(" order by tjname"),
              names);
    // Filling the set list is bracketed by m_loading, so storeLine does nothing meanwhile.
    m_loading = true;
    m_setName->clear();
    for (int r = 0; r < names.recordCount(); ++r) m_setName->addItem(names.text(r, 0).trimmed());
    m_loading = false;

    common::DataSet catalogue;
    OpenQuery(QStringLiteral("select * from T_wnchx_zd where name=") + table + branchExclusion +
                  QStringLiteral(" order by id"),
              catalogue);
    m_catalogue.clear();
    for (int r = 0; r < catalogue.recordCount(); ++r) {
        catalogue.moveTo(r);
        QueryField f;
        f.zd = catalogue.text(u"zd").trimmed();
        f.mch = catalogue.text(u"mch").trimmed();
        f.zjmflag = catalogue.value(u"zjmflag").toBool();
        f.bs = catalogue.value(u"bs").toBool();
        f.zhi = catalogue.text(u"zhi");
        f.jsflag = int(catalogue.value(u"jsflag").toLongLong());
        f.zd1 = catalogue.text(u"zd1").trimmed();
        f.zd2 = catalogue.text(u"zd2").trimmed();
        f.jsname = catalogue.text(u"jsname").trimmed();
        f.zd3 = catalogue.text(u"zd3").trimmed();
        f.jssql = catalogue.text(u"jssql");
        m_catalogue.append(f);
    }
    // A failed column read abandons open(). Because m_opened is already set, later shows do not
    // retry it.
    const auto columns = TryReadCatalogue(ColumnCatalogueSql(m_table));
    if (!columns) common::AbandonWith(QStringLiteral("网络异常不能提取数据！"));
    m_columns = *columns;
    // When stored sets exist, the first one is selected and loaded at once.
    if (m_setName->count() > 0) {
        m_setName->setCurrentIndex(0);
        loadSet(m_setName->currentText());
    }
}

void Tzdychxfrm::loadSet(const QString& name)
{
    common::DataSet lines;
    OpenQuery(QStringLiteral("select * from T_wnchx_tj where name=") + common::QuoteSql(m_table) +
                  QStringLiteral(" and tjname=") + common::QuoteSql(name) + QStringLiteral(" order by id"),
              lines);
    m_loading = true;
    // The grid is rebuilt under m_loading, so no storeLine runs on half-filled rows.
    m_grid->setRowCount(0);
    for (int r = 0; r < lines.recordCount(); ++r) {
        lines.moveTo(r);
        ConditionLine line;
        line.id = int(lines.value(u"id").toLongLong());
        line.zkh = lines.text(u"zkh").trimmed();
        line.zdmch = lines.text(u"zdmch").trimmed();
        line.tj = lines.text(u"tj").trimmed();
        line.zhi = lines.text(u"zhi").trimmed();
        line.ykh = lines.text(u"ykh").trimmed();
        line.gxmch = lines.text(u"gxmch").trimmed();
        m_grid->insertRow(r);
        showLine(r, line);
    }
    m_loading = false;
}

void Tzdychxfrm::showLine(int row, const ConditionLine& line)
{
    const QStringList texts{line.zkh, line.zdmch, line.tj, line.zhi, line.ykh, line.gxmch};
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem(texts.at(c));
        // The line's id rides on the first column's item under Qt::UserRole, and lineAt reads it
        // back from there.
        if (c == 0) item->setData(Qt::UserRole, line.id);
        m_grid->setItem(row, c, item);
    }
}

ConditionLine Tzdychxfrm::lineAt(int row) const
{
    ConditionLine line;
    // Missing items read as empty text and a missing id as 0. Only the value is trimmed.
    auto text = [&](int c) { return m_grid->item(row, c) ? m_grid->item(row, c)->text() : QString(); };
    line.id = m_grid->item(row, Zkh) ? m_grid->item(row, Zkh)->data(Qt::UserRole).toInt() : 0;
    line.zkh = text(Zkh);
    line.zdmch = text(Zdmch);
    line.tj = text(Tj);
    line.zhi = text(Zhi).trimmed();
    line.ykh = text(Ykh);
    line.gxmch = text(Gxmch);
    return line;
}

const QueryField* Tzdychxfrm::fieldOf(const QString& displayName) const
{
    // Returns the first catalogue entry whose trimmed name matches. The pointer refers into
    // m_catalogue and is invalid once open() refills it.
    for (const QueryField& f : m_catalogue)
        if (f.mch.trimmed() == displayName) return &f;
    return nullptr;
}

void Tzdychxfrm::storeLine(int row)
{
    // Ignored while loading and for an invalid row, e.g. -1 when no cell is current.
    if (m_loading || row < 0 || row >= m_grid->rowCount()) return;
    ConditionLine line = lineAt(row);
    // StoreConditionLine may rewrite `line`. A refusal puts the cursor in the column it names and
    // abandons, so the value cell is only updated for an accepted line.
    if (const auto refusal = StoreConditionLine(line, m_catalogue, m_columns)) {
        m_grid->setCurrentCell(row, columnOfKey(refusal->column));
        common::AbandonWith(refusal->message);
    }
    // The value as it will be saved (a code cut from its name, a date rewritten).
    m_grid->item(row, Zhi)->setText(line.zhi);
}

void Tzdychxfrm::newLine()
{
    // A set name is required before lines can be added.
    if (m_setName->currentText().trimmed().isEmpty()) common::AbandonWith(QStringLiteral("模块名称不能为空"));
    // The current line is stored first, so a refused line stops the new one from being added.
    if (m_grid->currentRow() >= 0) storeLine(m_grid->currentRow());
    int id = 0;
    // The new id is one above the largest in the grid, e.g. ids 1 and 3 give 4. It starts with
    // both brackets filled.
    for (int r = 0; r < m_grid->rowCount(); ++r) id = std::max(id, lineAt(r).id);
    ConditionLine line;
    line.id = id + 1;
    line.zkh = QStringLiteral("(");
    line.ykh = QStringLiteral(")");
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    showLine(row, line);
    m_grid->setCurrentCell(row, Zdmch);
}

void Tzdychxfrm::deleteLine()
{
    const int row = m_grid->currentRow();
    if (row < 0) return;
    // The stored row is deleted by set and id before the grid row goes. For a line that was never
    // saved, the delete matches nothing.
    ExecSql(QStringLiteral("delete from T_wnchx_tj where name=") + common::QuoteSql(m_table) +
            QStringLiteral(" and tjname=") + common::QuoteSql(m_setName->currentText().trimmed()) +
            QStringLiteral(" and id=") + QString::number(lineAt(row).id));
    m_grid->removeRow(row);
}

void Tzdychxfrm::checkSetName()
{
    const QString name = m_setName->currentText().trimmed();
    // Only a new name typed into an empty grid is checked against the database. Names already in
    // the list and non-empty grids pass.
    if (name.isEmpty() || m_grid->rowCount() > 0 || m_setName->findText(name) >= 0) return;
    common::DataSet found;
    OpenQuery(QStringLiteral("select tjname from T_wnchx_tj where name=") + common::QuoteSql(m_table) +
                  QStringLiteral(" and tjname=") + common::QuoteSql(name),
              found);
    if (found.recordCount() > 0) {
        m_setName->setFocus();
        common::AbandonWith(QStringLiteral("该模块名称存在！"));
    }
}

void Tzdychxfrm::deleteSet()
{
    const QString name = m_setName->currentText().trimmed();
    if (name.isEmpty()) return;
    // After OK, every stored line of the set is deleted, then the name, the typed text and the
    // grid are cleared.
    if (!common::Dialogs::askOkCancel(QStringLiteral("确定删除模块") + name + QStringLiteral("吗?"),
                                      QStringLiteral("提示")))
        return;
    if (!TryExecSql(QStringLiteral("delete from T_wnchx_tj where name=") + common::QuoteSql(m_table) +
                    QStringLiteral(" and tjname=") + common::QuoteSql(name)))
        common::AbandonWith(QStringLiteral("删除失败!"));
    const int index = m_setName->findText(name);
    if (index >= 0) m_setName->removeItem(index);
    m_setName->setEditText(QString());
    m_grid->setRowCount(0);
    common::Dialogs::message(QStringLiteral("删除成功！"));
}

void Tzdychxfrm::resetValues()
{
    // Clears the values in the grid only; nothing stored changes until confirm.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (m_grid->item(r, Zhi)) m_grid->item(r, Zhi)->setText(QString());
}

void Tzdychxfrm::confirm()
{
    // Leaving the cell closes an open editor and keeps what it holds.
    const int current = m_grid->currentRow();
    m_grid->setCurrentIndex(QModelIndex());
    if (current >= 0) storeLine(current);
    // An empty set, or any line with an empty value, is refused before anything is built.
    if (m_grid->rowCount() == 0) common::AbandonWith(QStringLiteral("没有设置条件"));
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (lineAt(r).zhi.isEmpty()) {
            m_grid->setCurrentCell(r, Zhi);
            common::AbandonWith(QStringLiteral("字段值不能有空的"));
        }
    QList<ConditionLine> lines;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        storeLine(r);
        ConditionLine line = lineAt(r);
        // lineAt reads only the id and the six grid texts, so zdname, gx, zjmflag and jssql
        // written below come from this call on the copy.
        StoreConditionLine(line, m_catalogue, m_columns);
        lines.append(line);
    }
    const auto condition = BuildConditionText(lines);
    common::DataSet check;
    // Both a condition that cannot be built and one whose check query fails are refused with the
    // same message.
    if (!condition || !TryOpenQuery(ConditionCheckSql(m_table, *condition), check))
        common::AbandonWith(QStringLiteral("设置条件不对请仔细检查"));

    // The set is replaced as a whole in one command, so it is saved completely or not at all;
    // its lines are numbered 1, 2, ... in grid order.
    const QString table = common::QuoteSql(m_table);
    const QString name = common::QuoteSql(m_setName->currentText().trimmed());
    // The delete and all inserts go in one TryExecSql. Ids are renumbered in grid order, e.g.
    // lines with ids 2, 5 and 6 are saved as 1, 2 and 3.
    QString sql = QStringLiteral("delete from T_wnchx_tj where tjname=") + name + QStringLiteral(" and name=") + table;
    for (int i = 0; i < lines.size(); ++i) {
        const ConditionLine& l = lines.at(i);
        sql += QStringLiteral(
                   ";insert into T_wnchx_tj (id,name,tjname,zkh,zdmch,zdname,tj,zhi,ykh,gxmch,gx,zjmflag,jssql) "
                   "values (") +
               QString::number(i + 1) + QLatin1Char(',') + table + QLatin1Char(',') + name;
        for (const QString& text : {l.zkh, l.zdmch, l.zdname, l.tj, l.zhi, l.ykh, l.gxmch, l.gx})
            sql += QLatin1Char(',') + common::QuoteSql(text);
        sql += QLatin1Char(',') + b(l.zjmflag) + QLatin1Char(',') + common::QuoteSql(l.jssql) + QLatin1Char(')');
    }
    if (!TryExecSql(sql)) common::AbandonWith(QStringLiteral("保存失败！"));
    // The condition text is kept only after the save succeeded.
    m_condition = *condition;
    accept();
}

void Tzdychxfrm::keyPressEvent(QKeyEvent* event)
{
    // Escape always cancels without storing the current line.
    if (event->key() == Qt::Key_Escape) return reject();
    QDialog::keyPressEvent(event);
}

bool Tzdychxfrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Insert always adds a line; Down adds one only from the last row or in an empty grid.
        // Either way the key is consumed.
        const bool atEnd = m_grid->rowCount() == 0 || m_grid->currentRow() == m_grid->rowCount() - 1;
        if (key->key() == Qt::Key_Insert || (key->key() == Qt::Key_Down && atEnd)) {
            common::Guarded([this] { newLine(); });
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // Leaving a line stores it; a refused line keeps the cursor.
            const int row = m_grid->currentRow();
            // When storing the line fails, Guarded reports false and the key is consumed, so the
            // cursor stays on that line; otherwise the grid moves as usual.
            if (!common::Guarded([this, row] { storeLine(row); })) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> AskCondition(int mode, QWidget* parent)
{
    Tzdychxfrm window(mode, parent);
    // Cancelling gives no condition; accepting gives the text confirm() built and saved.
    if (window.exec() != QDialog::Accepted) return std::nullopt;
    return window.conditionText();
}

}  // namespace client
