#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QSet>

class QAction;
class QLabel;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace client {

// The operator's home window: a borderless window with a title bar dragged by its picture, five
// drop-down menus, section panels of picture buttons, a strip of report shortcuts and a footer
// with the hot keys and the operator. Every function is a menu entry known by its caption; the
// picture buttons, the strip labels and the hot keys run those entries and do nothing while an
// entry is disabled. Entries open their windows through the window registry (windowregistry.h).
//
// The operator's permissions and the titles are applied when the window is first shown.
// Closing it (close button, Esc, "退出系统", a right click on the title) asks "确定要退出吗？";
// destroying it ends the session: the session row is removed, the closing flag is set (so the
// lost connection is expected), the connection is closed and the program ends.
class Tfrm_main : public QMainWindow {
    Q_OBJECT
public:
    // `closingFlag` is the launcher's expected-close flag (may be null in tests).
    explicit Tfrm_main(int* closingFlag, QWidget* parent = nullptr);
    ~Tfrm_main() override;

    bool closing() const { return m_closing; }

    // Runs the entry as its menu item would: nothing when it is disabled or unknown.
    void runEntry(const QString& caption);
    // The menu item of an entry (null for an unknown caption).
    QAction* entryAction(const QString& caption) const { return m_actions.value(caption); }
    // The entries enabled for the logged-in operator (after the window was shown).
    QSet<QString> enabledEntries() const;
    // The section panel shown: "qtgl", "hygl", "jxcgl" or "xtgl".
    QString currentSection() const;
    void showSection(const QString& section);

    // The title bar's buttons.
    void minimizeWindow();
    void maximizeWindow();
    void restoreWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildTitleBar();
    QWidget* buildMenuBar();
    QWidget* buildSectionButtons();
    QWidget* buildSectionPanels();
    QWidget* buildShortcutStrip();
    QWidget* buildFooter();
    QToolButton* pictureButton(const QString& caption, const QString& entry, const QString& name,
                               const QString& section);

    void applyTitles();
    void applyPermissions();
    void followEntries();
    bool handleHotKey(int key);
    void smsSettings();
    void openSupplierPage();
    void firstActivation();
    void endSession();

    int* m_closingFlag;
    bool m_closing = false;
    bool m_sessionEnded = false;
    bool m_shownOnce = false;
    bool m_activated = false;
    int m_taskBarHeight = 0;

    QWidget* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_productLabel = nullptr;
    QLabel* m_operatorLabel = nullptr;
    QStackedWidget* m_sections = nullptr;
    QHash<QString, QAction*> m_actions;             // caption -> menu item
    QHash<QWidget*, QString> m_entryWidgets;        // picture buttons and strip labels -> entry
    QHash<QString, QToolButton*> m_sectionButtons;  // section -> left button
    QStringList m_sectionOrder;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

}  // namespace client
