#pragma once

#include <QDialog>
#include <QString>

#include "common/dataset.h"

class QComboBox;
class QTabWidget;
class QTableView;

namespace client {

class SwipeItemsModel;

// "请选择刷卡项目": right after a card is identified, the card's usable packages (limited-count
// when parameter 34 is on, limited-time when 35 is on), so that the operator ticks the services
// used today in one step. Use:
//   Tfrm_xzhskxm w(card, parent);
//   w.load();                               // abandons after the network message
//   if (w.offeredKinds() > 0 && w.exec() == QDialog::Accepted) {
//       w.countItems(): spbh, mch, sl, endrq, dw, dj, flag (ticked), xsl (uses now)
//       w.timeItems():  spbh, mch, endrq, ysl, dw, dj, je, flag (ticked)
//       w.salespersonCode(), w.employeeCode()  (texts before "-"; the lists show "code-name")
//   }
class Tfrm_xzhskxm : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_xzhskxm(const QString& card, QWidget* parent = nullptr);
    ~Tfrm_xzhskxm() override;

    // Fills the person lists and both item lists, and counts the kinds offered.
    void load();
    // The uses to take now of a limited-count row: refused with "本次消费数量不能大于剩余数量"
    // (focus on that cell) when above the remaining uses. True when stored.
    bool setUses(int row, int uses);
    // Ticks or unticks a row of a list.
    void setCountTicked(int row, bool ticked);
    void setTimeTicked(int row, bool ticked);
    // "保存(PgDn)": stores a count being edited (checked as above), then closes confirmed.
    void save();

    // Outputs.
    int offeredKinds() const { return m_offered; }
    common::DataSet& countItems() { return m_count; }
    common::DataSet& timeItems() { return m_time; }
    QString salesperson() const;  // "code-name" as listed
    QString employee() const;
    QString salespersonCode() const;
    QString employeeCode() const;

    QTabWidget* tabs() const { return m_tabs; }
    QTableView* countView() const { return m_countView; }
    QTableView* timeView() const { return m_timeView; }
    QComboBox* salespersonList() const { return m_salesperson; }
    QComboBox* employeeList() const { return m_employee; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_card;
    bool m_loaded = false;
    int m_offered = 0;
    common::DataSet m_count;
    common::DataSet m_time;
    QComboBox* m_salesperson;
    QComboBox* m_employee;
    QTabWidget* m_tabs;
    QTableView* m_countView;
    QTableView* m_timeView;
    SwipeItemsModel* m_countModel;
    SwipeItemsModel* m_timeModel;
};

}  // namespace client
