#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace client {

// The main window's functions as data: the five drop-down menus with their entries, the shortcut
// strip, and which entries an operator may use. A menu entry's caption is also its permission
// name, so granting "充值明细表" enables that entry.

struct MenuEntry {
    QString menu;          // caption of the top menu button it drops from
    QString parent;        // caption of the sub-menu heading it sits under; empty at the top level
    QString caption;       // exactly as shown, blanks included ("会  员  卡")
    QString name;          // objectName stem: the action is "<name>_Action"
    bool heading = false;  // a sub-menu heading ("提成表", "进销存明细表", "进销存汇总表")
    bool separatorBefore = false;
};

// The top menu buttons, left to right.
const QStringList& MainMenus();
// Every entry, in menu order (a heading comes before its sub-entries).
const QList<MenuEntry>& MainMenuEntries();
// The entry with this exact caption, or null.
const MenuEntry* FindMenuEntry(const QString& caption);

// The report labels of the shortcut strip; each caption is a menu entry's.
const QStringList& ShortcutStripCaptions();

// Entries every operator has, rows or not ("会  员  卡" still needs "增加").
const QStringList& FixedEntries();

// Captions of the entries reachable through the hot keys and the picture buttons.
inline constexpr char kEntryMemberCard[] = "会  员  卡";
inline constexpr char kEntryExit[] = "退出系统";
inline constexpr char kEntryUpload[] = "上传文件";
// The permission without which "会  员  卡" stays disabled.
inline constexpr char kPermissionAdd[] = "增加";

// The captions of the entries enabled for an operator. "admin" has every entry. Anyone else has
// the fixed entries, then for each of `rows` (s_czy_qx.mch) the first entry whose trimmed
// caption equals it, and "提成表"; "会  员  卡" is taken away unless a row is "增加".
QSet<QString> EnabledEntries(bool admin, const QStringList& rows);

}  // namespace client
