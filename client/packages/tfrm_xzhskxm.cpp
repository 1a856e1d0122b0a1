/*
 * Builds and runs the frameless window that, at swipe time, offers a card's usable limited-count
 * and limited-time packages in two tabs, with salesperson and employee lists filled from s_czy.
 * load() copies the rows that qualify from the V_sk_spxc and V_sk_spxs views into two local
 * DataSets with fixed fields, each shown through a SwipeItemsModel that lets only the tick and,
 * for counts, the uses-this-time cell change. A typed count goes through setUses, which refuses
 * values outside 1 to the remaining count, while UsesDelegate reopens the refused editor. save()
 * stores a count still being typed before it accepts.
 */
#include "client/packages/tfrm_xzhskxm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "client/core/captionbar.h"
#include "client/core/inputhelpers.h"
#include "client/core/params.h"
#include "client/core/remotecommands.h"
#include "common/datasetmodel.h"
#include "common/datetext.h"
#include "common/dialogs.h"
#include "common/packagerules.h"
#include "common/quoting.h"

namespace client {

namespace {

// Parameter numbers whose flags decide, in load(), whether each kind of package is offered at all.
constexpr int kQuickCountParam = 34;
constexpr int kQuickTimeParam = 35;

using common::FieldDef;
using common::FieldType;

// The local count list: the view's columns, plus flag, the tick, which copyRow clears, and xsl,
// the uses for this swipe, which is filled only if the view returns a column of that name.
const QList<FieldDef> kCountFields{{QStringLiteral("spbh")},
                                   {QStringLiteral("mch")},
                                   {QStringLiteral("sl"), FieldType::Integer},
                                   {QStringLiteral("endrq")},
                                   {QStringLiteral("dw")},
                                   {QStringLiteral("dj"), FieldType::Decimal, 18, 2},
                                   {QStringLiteral("flag"), FieldType::Boolean},
                                   {QStringLiteral("xsl"), FieldType::Integer}};
// The local time list; its view shows only number, name, end date and the tick.
const QList<FieldDef> kTimeFields{{QStringLiteral("spbh")},
                                  {QStringLiteral("mch")},
                                  {QStringLiteral("endrq")},
                                  {QStringLiteral("ysl"), FieldType::Decimal, 18, 2},
                                  {QStringLiteral("dw")},
                                  {QStringLiteral("dj"), FieldType::Decimal, 18, 2},
                                  {QStringLiteral("je"), FieldType::Decimal, 18, 2},
                                  {QStringLiteral("flag"), FieldType::Boolean}};

// Each row carries its own dqrq server time; the local clock is used when that text does not
// parse.
QDateTime serverTime(const common::DataSet& rows, int row)
{
    const auto t = common::ParseDateTimeText(rows.text(row, rows.fieldIndex(u"dqrq")));
    return t ? *t : QDateTime::currentDateTime();
}

// Appends one row and copies, as text, each target field that the source also has; fields the
// source lacks keep what append gave them, and the tick always starts cleared.
void copyRow(const common::DataSet& from, int row, common::DataSet& to)
{
    to.append();
    for (const FieldDef& f : to.fields()) {
        const int c = from.fieldIndex(f.name);
        if (c >= 0) to.setValue(f.name, from.text(row, c));
    }
    to.setValue(u"flag", false);
    to.post();
}

}  // namespace

// The items of a list: only "选择" (a tick) and "本次消费数量" can be changed.
class SwipeItemsModel : public common::DataSetModel {
public:
    SwipeItemsModel(common::DataSet* rows, QObject* parent) : common::DataSetModel(rows, parent) {}

    // Only flag cells are checkable and only xsl cells editable, so every other column is
    // read-only in both views.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const QString field = dataSet()->field(index.column()).name;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (field == QLatin1String("flag")) f |= Qt::ItemIsUserCheckable;
        if (field == QLatin1String("xsl")) f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tick column shows a check box only, not its boolean as text as well.
        if (dataSet()->field(index.column()).name == QLatin1String("flag")) {
            if (role == Qt::CheckStateRole)
                return dataSet()->value(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DisplayRole || role == Qt::EditRole) return {};
        }
        return common::DataSetModel::data(index, role);
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // A tick is stored as a boolean through EditRole, e.g. Qt::Checked becomes true.
        if (role == Qt::CheckStateRole)
            return common::DataSetModel::setData(index, value.toInt() == Qt::Checked, Qt::EditRole);
        if (role != Qt::EditRole) return false;
        // Only the count model has a store set; an xsl value must read as a whole number and pass
        // that store, so text such as "abc" is refused without a message.
        if (m_uses && dataSet()->field(index.column()).name == QLatin1String("xsl")) {
            bool ok = false;
            const int uses = value.toString().trimmed().toInt(&ok);
            return ok && m_uses(index.row(), uses);
        }
        return common::DataSetModel::setData(index, value, role);
    }

    std::function<bool(int, int)> m_uses;  // the checked store of a count
};

namespace {

// Keeps the count editor open while its value is refused.
class UsesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Remembers the last editor made and its cell, so that save() can store a value still being
    // typed; the QPointer empties itself when the editor is destroyed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_editor = editor;
        m_index = index;
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QByteArray property = editor->metaObject()->userProperty().name();
        const QVariant value = editor->property(property.constData());
        // When the model refuses, the cell is edited again on the next event-loop turn, after the
        // view has closed the current editor; the persistent index turns invalid if the row has
        // gone.
        if (!model->setData(index, value, Qt::EditRole)) {
            auto* view = qobject_cast<QAbstractItemView*>(parent());
            QPersistentModelIndex again(index);
            if (view)
                QTimer::singleShot(0, view, [view, again] {
                    if (again.isValid()) view->edit(again);
                });
        }
    }

    // The editor still open, and its value.
    QWidget* openEditor() const { return m_editor; }
    QModelIndex editedIndex() const { return m_index; }

private:
    // mutable because createEditor and setModelData are const overrides.
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_index;
};

QTableView* makeView(QWidget* parent, const char* name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double click, the edit key or any typed key, but only in cells the model
    // marks editable.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return view;
}

void showColumns(QTableView* view, common::DataSetModel* model, const common::DataSet& rows,
                 const QList<QPair<QString, QString>>& shown)
{
    // Hides every column, then shows the listed ones in list order, moving each to the next visual
    // position with its caption; e.g. flag, listed fifth, appears fifth whatever its field index.
    for (int c = 0; c < rows.fieldCount(); ++c) view->setColumnHidden(c, true);
    int visual = 0;
    for (const auto& [field, caption] : shown) {
        const int c = rows.fieldIndex(field);
        model->setCaption(field, caption);
        view->setColumnHidden(c, false);
        view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(c), visual++);
    }
}

}  // namespace

Tfrm_xzhskxm::Tfrm_xzhskxm(const QString& card, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_card(card)
{
    setObjectName(QStringLiteral("Tfrm_xzhskxm"));
    setWindowTitle(QStringLiteral("请选择刷卡项目"));
    auto* caption = new CaptionBar(this);

    m_count.setFields(kCountFields);
    m_time.setFields(kTimeFields);

    auto* persons = new QGridLayout;
    persons->addWidget(new QLabel(QStringLiteral("销 售 员："), this), 0, 0, Qt::AlignRight);
    m_salesperson = new QComboBox(this);
    m_salesperson->setObjectName(QStringLiteral("xsy_edit"));
    persons->addWidget(m_salesperson, 0, 1);
    persons->addWidget(new QLabel(QStringLiteral("员    工："), this), 0, 2, Qt::AlignRight);
    m_employee = new QComboBox(this);
    m_employee->setObjectName(QStringLiteral("xsy_edit1"));
    persons->addWidget(m_employee, 0, 3);

    m_tabs = new QTabWidget(this);
    m_countView = makeView(m_tabs, "DBGrid1");
    m_countModel = new SwipeItemsModel(&m_count, this);
    // Only the count list gets the checked store; the time list has no editable count.
    m_countModel->m_uses = [this](int row, int uses) { return setUses(row, uses); };
    m_countView->setModel(m_countModel);
    // The view is the delegate's parent, which setModelData needs to edit a refused cell again;
    // save() casts this delegate back to UsesDelegate.
    m_countView->setItemDelegate(new UsesDelegate(m_countView));
    showColumns(m_countView, m_countModel, m_count,
                {{QStringLiteral("spbh"), QStringLiteral("项目编号")},
                 {QStringLiteral("mch"), QStringLiteral("项目名称")},
                 {QStringLiteral("sl"), QStringLiteral("剩余次数")},
                 {QStringLiteral("endrq"), QStringLiteral("有效日期")},
                 {QStringLiteral("flag"), QStringLiteral("选择")},
                 {QStringLiteral("xsl"), QStringLiteral("本次消费数量")}});
    m_timeView = makeView(m_tabs, "DBGrid2");
    m_timeModel = new SwipeItemsModel(&m_time, this);
    m_timeView->setModel(m_timeModel);
    showColumns(m_timeView, m_timeModel, m_time,
                {{QStringLiteral("spbh"), QStringLiteral("项目编号")},
                 {QStringLiteral("mch"), QStringLiteral("项目名称")},
                 {QStringLiteral("endrq"), QStringLiteral("有效日期")},
                 {QStringLiteral("flag"), QStringLiteral("选择")}});
    m_tabs->addTab(m_countView, QStringLiteral("限次项目"));
    m_tabs->addTab(m_timeView, QStringLiteral("限时项目"));

    auto* ok = new QPushButton(QStringLiteral("保存(PgDn)"), this);
    ok->setObjectName(QStringLiteral("save_Button"));
    // Not auto-default, so Enter presses neither button.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("取消(Esc)"), this);
    cancel->setObjectName(QStringLiteral("cl_Button"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 8);
    layout->addWidget(caption);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    body->addLayout(persons);
    body->addWidget(m_tabs, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    resize(560, 380);

    connect(ok, &QPushButton::clicked, this, common::Guard([this] { save(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

Tfrm_xzhskxm::~Tfrm_xzhskxm() = default;

void Tfrm_xzhskxm::load()
{
    // Set first, so that showEvent skips load() even when this one abandons partway.
    m_loaded = true;
    m_offered = 0;
    common::DataSet rows;
    OpenQuery(QStringLiteral("select * from s_czy where flag=0"), rows);
    for (QComboBox* list : {m_salesperson, m_employee}) {
        list->clear();
        FillCodeNameList(rows, list);
        // Both lists start with nothing chosen, so salesperson() and employee() give empty text
        // until a pick is made.
        list->setCurrentIndex(-1);
    }

    const QString card = common::QuoteSql(m_card);
    m_count.emptyRows();
    m_time.emptyRows();
    if (ParamFlag(kQuickCountParam)) {
        // Only packages usable now are offered.
        OpenQuery(QStringLiteral("select * from V_sk_spxc where sl>0 and bh=%1 order by spbh").arg(card), rows);
        // Every row already has sl>0; CountPackageUsable also weighs the end date against that
        // row's server time, and only accepted rows are copied.
        for (int r = 0; r < rows.recordCount(); ++r)
            if (common::CountPackageUsable(common::Money::parseOrZero(rows.text(r, rows.fieldIndex(u"sl"))),
                                           rows.text(r, rows.fieldIndex(u"endrq")), serverTime(rows, r)))
                copyRow(rows, r, m_count);
        // m_offered counts the kinds that have something to offer, from 0 to 2.
        if (!m_count.isEmpty()) {
            ++m_offered;
            m_tabs->setCurrentIndex(0);
        }
        // A single usable package is ticked in advance; the same holds for the time list.
        if (m_count.recordCount() == 1) setCountTicked(0, true);
    }
    if (ParamFlag(kQuickTimeParam)) {
        OpenQuery(QStringLiteral("select * from V_sk_spxs where bh=%1 order by spbh").arg(card), rows);
        for (int r = 0; r < rows.recordCount(); ++r)
            if (common::TimePackageUsable(rows.text(r, rows.fieldIndex(u"endrq")), serverTime(rows, r)))
                copyRow(rows, r, m_time);
        if (!m_time.isEmpty()) {
            ++m_offered;
            m_tabs->setCurrentIndex(1);
        }
        if (m_time.recordCount() == 1) setTimeTicked(0, true);
    }
    // When both kinds have rows the count tab is shown, undoing the switch to the time tab just
    // above.
    if (!m_count.isEmpty() && !m_time.isEmpty()) m_tabs->setCurrentIndex(0);
    m_count.first();
    m_time.first();
}

bool Tfrm_xzhskxm::setUses(int row, int uses)
{
    // A row that cannot be reached is refused without a message.
    if (!m_count.moveTo(row)) return false;
    const int column = m_count.fieldIndex(u"xsl");
    // Each refusal shows its message, puts the current cell and the focus back on the refused
    // count cell in the count tab, and reports failure so the delegate edits it again.
    auto refuse = [&](const QString& text) {
        common::Dialogs::message(text);
        m_tabs->setCurrentIndex(0);
        m_countView->setCurrentIndex(m_countModel->index(row, column));
        m_countView->setFocus();
        return false;
    };
    // The remaining count is checked first, then the lower bound; e.g. with 3 left, 4 gets the
    // first message, 0 the second, and 2 is stored.
    if (uses > m_count.value(u"sl").toLongLong()) return refuse(QStringLiteral("本次消费数量不能大于剩余数量"));
    if (uses < 1) return refuse(QStringLiteral("本次消费数量必须大于0"));
    m_count.edit();
    m_count.setValue(u"xsl", uses);
    return m_count.post();
}

// Ticks or clears one count row; a row out of range is ignored.
void Tfrm_xzhskxm::setCountTicked(int row, bool ticked)
{
    if (!m_count.moveTo(row)) return;
    m_count.edit();
    m_count.setValue(u"flag", ticked);
    m_count.post();
}

void Tfrm_xzhskxm::setTimeTicked(int row, bool ticked)
{
    if (!m_time.moveTo(row)) return;
    m_time.edit();
    m_time.setValue(u"flag", ticked);
    m_time.post();
}

void Tfrm_xzhskxm::save()
{
    // A count still being typed is stored first, with its check.
    auto* delegate = static_cast<UsesDelegate*>(m_countView->itemDelegate());
    // A value typed but not yet committed would be lost on accepting; a refused value abandons the
    // save and leaves the window open, after setUses has shown its message.
    if (QWidget* editor = delegate->openEditor()) {
        const QModelIndex index = delegate->editedIndex();
        const QByteArray property = editor->metaObject()->userProperty().name();
        if (index.isValid() && !m_countModel->setData(index, editor->property(property.constData()), Qt::EditRole))
            common::Abandon();
        m_countView->closePersistentEditor(index);
    }
    accept();
}

QString Tfrm_xzhskxm::salesperson() const
{
    return m_salesperson->currentText();
}

QString Tfrm_xzhskxm::employee() const
{
    return m_employee->currentText();
}

QString Tfrm_xzhskxm::salespersonCode() const
{
    return CodeBeforeDash(salesperson());
}

QString Tfrm_xzhskxm::employeeCode() const
{
    return CodeBeforeDash(employee());
}

void Tfrm_xzhskxm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center() - QPoint(0, 26));
    // Loads on the first showing unless the caller already did; when the guarded load does not
    // complete, the window is rejected.
    if (!m_loaded && !common::Guarded([this] { load(); })) reject();
}

void Tfrm_xzhskxm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) return reject();
    if (event->key() == Qt::Key_PageDown) return void(common::Guarded([this] { save(); }));
    QDialog::keyPressEvent(event);
}

bool Tfrm_xzhskxm::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on every child, so PgDn saves wherever the focus is; returning true stops
    // the key here, so one press saves only once.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_PageDown) {
        common::Guarded([this] { save(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace client
