#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTreeWidget;

namespace client {

// The permission vocabulary: group headings (never stored) and leaves, whose texts are stored
// as s_czy_qx.mch exactly as written. Windows check a leaf by its text; "admin" has them all.
struct PermissionNode {
    QString text;
    QList<PermissionNode> children;  // empty for a leaf

    bool isLeaf() const { return children.isEmpty(); }
};

// The whole tree, in the order the editor shows it.
const QList<PermissionNode>& PermissionTree();
// Every leaf text in tree order.
QStringList PermissionNames();

// Fills a tree widget with the vocabulary: every item checkable, groups tick and untick their
// leaves and show a partial tick when some are ticked.
void FillPermissionTree(QTreeWidget* tree);
// Leaves ticked, in tree order (group headings are never returned).
QStringList TickedPermissions(const QTreeWidget* tree);
// Ticks the first item whose text equals each name; unknown names are ignored.
void TickPermissions(QTreeWidget* tree, const QStringList& names);
// Ticks or unticks every item.
void SetAllPermissions(QTreeWidget* tree, bool ticked);

// One command text that replaces the operator's permission rows by `names`: the delete and
// every insert run in one transaction, so a failure keeps the old set.
QString PermissionRewriteSql(const QString& code, const QStringList& names);

}  // namespace client
