/*
 * Edits the column settings of one list, held in T_xs_zd rows whose name is the list's table. On
 * the first show, load() fills a four-column grid with the rows and keeps their ids in m_ids by
 * grid row. confirm() counts the checked rows, checks that every width and order number is an
 * integer, and sends one update per row in a single ExecSql. An event filter makes Enter step
 * through the editable cells.
 */
#include "client/reports/tzdshzhfrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/core/remotecommands.h"
#include "client/core/sqlvalues.h"
#include "common/dataset.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

Tzdshzhfrm::Tzdshzhfrm(const QString& listTable, QWidget* parent) : QDialog(parent), m_table(listTable)
{
    setObjectName(QStringLiteral("zdshzhfrm"));
    setWindowTitle(QStringLiteral("字段设置"));
    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("字段名称"), QStringLiteral("宽度"), QStringLiteral("是否显示"), QStringLiteral("序号")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->installEventFilter(this);
    auto button = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* all = button(QStringLiteral("全选"), "qx_Button");
    QPushButton* none = button(QStringLiteral("取消选择"), "qxxz_Button");
    QPushButton* ok = button(QStringLiteral("确  定[&Y]"), "qd_Button");
    QPushButton* cancel = button(QStringLiteral("取  消[&N]"), "cl_Button");
    connect(all, &QPushButton::clicked, this, [this] { setAllShown(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAllShown(false); });
    // Guard wraps confirm so that its AbandonWith calls end only this click.
    connect(ok, &QPushButton::clicked, this, common::Guard([this] { confirm(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(row);
    resize(420, 460);
}

void Tzdshzhfrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loads on the first show only. Because load() sets m_loaded before querying, a failed load is
    // not retried on a later show.
    if (!m_loaded) common::Guarded([this] { load(); });
}

void Tzdshzhfrm::load()
{
    m_loaded = true;
    common::DataSet rows;
    OpenQuery(QStringLiteral("select * from T_xs_zd where name=") + common::QuoteSql(m_table) +
                  QStringLiteral(" order by id,xsid"),
              rows);
    // The row count and m_ids are rebuilt together in query order, so m_ids.value(r) is the id of
    // grid row r that confirm() writes back.
    m_grid->setRowCount(rows.recordCount());
    m_ids.clear();
    for (int r = 0; r < rows.recordCount(); ++r) {
        rows.moveTo(r);
        m_ids << rows.value(u"id").toLongLong();
        auto* name = new QTableWidgetItem(rows.text(u"mch"));
        // The field name is read-only; only width, shown flag and order are edited.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(r, Mch, name);
        m_grid->setItem(r, Kd, new QTableWidgetItem(rows.text(u"kd")));
        auto* shown = new QTableWidgetItem;
        // The flag is a checkbox with no editable text, so only its check state carries the value.
        shown->setFlags((shown->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        shown->setCheckState(rows.value(u"bs").toBool() ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(r, Bs, shown);
        m_grid->setItem(r, Xsid, new QTableWidgetItem(rows.text(u"xsid")));
    }
}

void Tzdshzhfrm::setAllShown(bool shown)
{
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, Bs)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

void Tzdshzhfrm::confirm()
{
    int shown = 0;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (m_grid->item(r, Bs)->checkState() == Qt::Checked) ++shown;
    // Fewer than four checked rows, e.g. three, refuses the whole confirmation before anything is
    // written.
    if (shown < 4) common::AbandonWith(QStringLiteral("至少要选择4个"));
    QStringList statements;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        // Both texts must pass CanonicalInteger. The cursor goes to the width cell when the width
        // fails and to the order cell when only the order fails.
        const auto width = CanonicalInteger(m_grid->item(r, Kd)->text());
        const auto order = CanonicalInteger(m_grid->item(r, Xsid)->text());
        if (!width || !order) {
            m_grid->setCurrentCell(r, width ? Xsid : Kd);
            common::AbandonWith(QStringLiteral("宽度和序号必须是整数"));
        }
        // The shown flag is written as 1 or 0, and the id comes from m_ids for the same row.
        statements << QStringLiteral("update T_xs_zd set kd=%1,bs=%2,xsid=%3 where id=%4")
                          .arg(*width,
                               m_grid->item(r, Bs)->checkState() == Qt::Checked ? QStringLiteral("1")
                                                                                : QStringLiteral("0"),
                               *order, QString::number(m_ids.value(r)));
    }
    // All updates go in one command joined by ';'. An empty grid sends nothing but still accepts.
    if (!statements.isEmpty()) ExecSql(statements.join(QLatin1Char(';')));
    accept();
}

bool Tzdshzhfrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves right, and from the third column to the next row.
            const int row = m_grid->currentRow();
            const int column = m_grid->currentColumn();
            // From the flag or order column Enter goes to the width cell of the next row, and on
            // the last row it does nothing. Enter is consumed in every case, so it never reaches
            // the dialog's buttons.
            if (column >= Bs && row + 1 < m_grid->rowCount())
                m_grid->setCurrentCell(row + 1, Kd);
            else if (column < Bs)
                m_grid->setCurrentCell(row, column + 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace client
