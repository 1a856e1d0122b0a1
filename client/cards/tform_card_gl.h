#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include <optional>

#include "client/cards/cardrules.h"
#include "common/dataset.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace client {

class DataGrid;

// The card register "会员卡": the cards not cancelled, a search panel, the toolbar and the card
// actions (recharge, points, wallet, packages, the card services, state changes, deletion). For
// an operator other than "admin" only what the permission rows allow is enabled, and a disabled
// command's key does nothing.
class TForm_card_gl : public QDialog {
    Q_OBJECT
public:
    explicit TForm_card_gl(QWidget* parent = nullptr);
    ~TForm_card_gl() override;

    // Permissions, the list and the saved column layout (done when the window is first shown).
    void load();
    // The list of cards not cancelled ("刷新").
    void reload();
    // The list becomes "select * from V_card_gl " + condition (the universal query).
    void showCondition(const QString& condition);
    // Enter in the search field: the chosen kind with the field's text; and the choice of a card
    // type or state from its list.
    void search();
    void searchBy(CardSearchKind kind, const QString& text);

    void addCard();
    void editCard();
    void changeType();
    void deleteCard();
    // F7: the card in the reader becomes the current row.
    void readCard();
    void saveLayout();

    void recharge();
    void addPoints();
    void walletGift();
    void buyPackage(CardAction action);
    // Stop, enable or cancel the current card: checks, (cancel) the password, a confirmation and
    // the state command, which changes the card only while it is as the list shows it.
    void changeState(CardAction action);
    void cancelLeave();
    // A card service window (windownames): the action's checks first; when the window closed,
    // the card (or with `reloadList` the whole list) is read again.
    void openService(const char* windowName, std::optional<CardAction> checks, bool reloadList = false);

    // Runs the command of a key as its button would; false for a key that is none of them.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool inTextField = false);

    common::DataSet& cards() { return m_rows; }
    DataGrid* grid() const { return m_grid; }
    QString countText() const;
    QString listStatement() const { return m_listSql; }
    // A toolbar or action button by its caption ("增加", "会员卡充值(F2)").
    QPushButton* button(const QString& caption) const { return m_buttons.value(caption); }
    QAction* walletSingleAction() const { return m_walletSingle; }
    QAction* leaveAction() const { return m_leave; }
    QAction* cancelLeaveAction() const { return m_cancelLeave; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* searchKind() const { return m_kind; }
    bool balanceHidden() const { return m_balanceHidden; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* addButton(const QString& caption, const char* name, QWidget* parent);
    void buildColumns();
    void applyPermissions();
    void applyLayout();
    void runList(const QString& sql);
    void updateCount();
    void runEditor(int mode);
    void showSearchChoice();
    // The current card's number, state and leave flag; false on an empty list.
    bool current(QString* number, QString* state = nullptr, bool* onLeave = nullptr) const;
    void refuseUnless(CardAction action);

    bool m_loaded = false;
    bool m_balanceHidden = false;
    QString m_listSql;
    common::DataSet m_rows;
    DataGrid* m_grid;
    QLabel* m_count;
    QComboBox* m_kind;
    QLineEdit* m_search;
    QComboBox* m_typeList;
    QComboBox* m_stateList;
    QHash<QString, QPushButton*> m_buttons;
    QList<QPushButton*> m_actionButtons;
    QMenu* m_walletMenu;
    QAction* m_walletSingle;
    QAction* m_walletBatch;
    QMenu* m_leaveMenu;
    QAction* m_leave;
    QAction* m_cancelLeave;
};

}  // namespace client
