/*
 * Keeps the goods of one card's pending wallet gift in an editable grid and writes each row change
 * straight to the server. Rows are listed with listQuery. commitRow writes a posted row as an
 * insert or as a change of an existing row, and deleteRow removes one; each builds its statement
 * from counter(), the card and operator pair, so other operators' rows stay apart. append() and
 * postPending() let the dialog add goods and flush an open edit before it saves. Enter in the grid
 * moves to the next row.
 */
#include "client/cards/walletgoodspage.h"

#include <QKeyEvent>
#include <QTableView>

#include "client/cards/rechargerules.h"
#include "client/core/datagrid.h"
#include "client/core/inputhelpers.h"
#include "client/core/remotecommands.h"
#include "common/datasetmodel.h"
#include "common/dialogs.h"
#include "common/quoting.h"

namespace client {

WalletGoodsPage::WalletGoodsPage(QString card, QString branch, QString czy, QWidget* parent)
    : GridEditPage(parent), m_card(std::move(card)), m_branch(std::move(branch)), m_czy(std::move(czy))
{
    // Installed on the grid's view so that eventFilter sees the Enter key.
    grid()->view()->installEventFilter(this);
}

WalletCounter WalletGoodsPage::counter() const
{
    // The same card and operator key the dialog uses when it counts the gift's goods.
    return {m_card, m_czy};
}

QString WalletGoodsPage::listQuery() const
{
    return QStringLiteral("select * from v_dzqb_sp where ") + WalletGoodsWhere(counter()) +
           QStringLiteral(" order by bh");
}

QList<std::pair<QString, QString>> WalletGoodsPage::columns() const
{
    return {{QStringLiteral("商品编号"), QStringLiteral("spbh")}, {QStringLiteral("名称"), QStringLiteral("mch")}};
}

void WalletGoodsPage::append(const QString& code, const QString& name)
{
    // An open edit is posted first; if that post is refused, nothing is appended.
    if (!postPending()) common::Abandon();
    common::DataSet& r = rows();
    // Codes are compared trimmed, so " A01" and "A01" count as the same goods.
    for (int i = 0; i < r.recordCount(); ++i)
        if (r.text(i, r.fieldIndex(u"spbh")).trimmed() == code.trimmed())
            common::AbandonWith(QStringLiteral("该商品已经添加！"));
    r.append();
    r.setValue(QStringLiteral("bh"), m_card);
    r.setValue(QStringLiteral("spbh"), code.trimmed());
    r.setValue(QStringLiteral("mch"), name);
    r.setValue(QStringLiteral("gsbh"), m_branch);
    r.setValue(QStringLiteral("czy"), m_czy);
    // If the post refused the row, the dataset is not left in Browse.
    r.post();
    // A refused row stays appended for correction; the caller learns it was not written.
    if (r.state() != common::DataSet::State::Browse) common::Abandon();
}

bool WalletGoodsPage::postPending()
{
    common::DataSet& r = rows();
    // Only Edit and Insert states are posted; Inactive counts as nothing pending.
    if (r.state() == common::DataSet::State::Edit || r.state() == common::DataSet::State::Insert) r.post();
    return r.state() == common::DataSet::State::Browse || r.state() == common::DataSet::State::Inactive;
}

void WalletGoodsPage::commitRow(const common::DataSet::Change& change)
{
    common::DataSet& r = rows();
    const QString code = r.text(u"spbh").trimmed();
    // Empty codes, codes already in another row and codes missing from s_goods are all refused on
    // the spbh column.
    if (code.isEmpty()) refuse(QStringLiteral("商品编号不能为空！"), QStringLiteral("spbh"));
    const int codeColumn = r.fieldIndex(u"spbh");
    for (int i = 0; i < r.recordCount(); ++i)
        if (i != r.currentRow() && r.text(i, codeColumn).trimmed() == code)
            refuse(QStringLiteral("该商品已经添加！"), QStringLiteral("spbh"));
    common::DataSet goods;
    OpenQuery(QStringLiteral("select mch from s_goods where bh=") + common::QuoteSql(code), goods);
    if (goods.isEmpty()) refuse(QStringLiteral("没有该商品！"), QStringLiteral("spbh"));
    const QString name = goods.text(u"mch");
    if (change.kind == common::DataSet::ChangeKind::Insert) {
        ExecSql(WalletGoodsInsertSql(counter(), code, name, m_branch));
    } else {
        // An update needs the old code, because the goods code is part of the row's key on the
        // server.
        const QString oldCode = change.oldValues.value(codeColumn).toString().trimmed();
        ExecSql(WalletGoodsUpdateSql(counter(), oldCode, code, name));
    }
    // The row shows what was written: the trimmed code and the catalogue's name.
    if (r.text(u"spbh") != code || r.text(u"mch") != name || r.text(u"bh") != m_card) {
        r.edit();
        r.setValue(QStringLiteral("bh"), m_card);
        r.setValue(QStringLiteral("spbh"), code);
        r.setValue(QStringLiteral("mch"), name);
        r.post();
    }
}

void WalletGoodsPage::deleteRow()
{
    // Deletes by the current row's trimmed code under this card and operator.
    ExecSql(WalletGoodsDeleteSql(counter(), rows().text(u"spbh").trimmed()));
}

bool WalletGoodsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Enter moves down the list.
    if (watched == grid()->view() && event->type() == QEvent::KeyPress &&
        IsEnterKey(static_cast<QKeyEvent*>(event)->key())) {
        QTableView* view = grid()->view();
        const QModelIndex current = view->currentIndex();
        // On the last row the cursor stays where it is, but Enter is still consumed because true
        // is returned.
        if (current.isValid() && current.row() + 1 < view->model()->rowCount())
            view->setCurrentIndex(view->model()->index(current.row() + 1, current.column()));
        return true;
    }
    return GridEditPage::eventFilter(watched, event);
}

}  // namespace client
