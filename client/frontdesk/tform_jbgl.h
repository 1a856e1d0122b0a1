#pragma once

#include <QDialog>
#include <QString>

#include "client/frontdesk/handover.h"
#include "common/dataset.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace client {

class DataGrid;

// "交班管理": the cashier closes the shift. The window totals the cashier's documents not yet
// handed over as they stand when it opens, shows the cash the previous shift on this computer
// left, takes the cash handed in and left for the next shift, books the handover (which covers
// exactly the documents shown) and prints the voucher. A second tab lists earlier handovers.
class TForm_jbgl : public QDialog {
    Q_OBJECT
public:
    explicit TForm_jbgl(QWidget* parent = nullptr);

    // The computer's name (tests set it before the window opens).
    void setComputerName(const QString& name) { m_computer = name; }

    // The opening steps; done when the window is first shown.
    void load();
    // "确定交班[F2]": books the handover; afterwards the button is disabled and printing enabled.
    void confirm();
    // "打印记录[F5" (print) and "打印预览" (preview): the voucher; the window then closes.
    void print(bool preview);
    // "查询" and bringing the history tab to the front.
    void queryHistory();

    QLineEdit* field(const QString& objectName) const;
    QPushButton* button(const QString& objectName) const;
    QTabWidget* tabs() const { return m_tabs; }
    common::DataSet& history() { return m_history; }
    QDateTimeEdit* historyDate() const { return m_historyDate; }
    const ShiftFigures& figures() const { return m_figures; }
    bool booked() const { return m_booked; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCurrentTab();
    QWidget* buildHistoryTab();
    void showFigures();

    bool m_loaded = false;
    bool m_booked = false;
    QString m_computer;
    QString m_shiftStart;
    qint64 m_lastId = 0;
    common::Money m_previous;
    ShiftFigures m_figures;
    common::DataSet m_history;

    QTabWidget* m_tabs = nullptr;
    QLabel* m_operator = nullptr;
    QLineEdit* m_handedIn = nullptr;
    QLineEdit* m_leftOver = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_print = nullptr;
    QDateTimeEdit* m_historyDate = nullptr;
    DataGrid* m_historyGrid = nullptr;
};

QDialog* CreateHandoverWindow(QWidget* parent);

}  // namespace client
