#pragma once

#include "client/core/okcanceldialog.h"
#include "client/reports/datatools.h"

class QCheckBox;
class QDateEdit;

namespace client {

// "数据管理": clears business data through p_del_Data. Only admin may (the server refuses
// anybody else); the server backs the database up first and deletes nothing when that fails.
class TForm_data_gl : public OkCancelDialog {
    Q_OBJECT
public:
    explicit TForm_data_gl(QWidget* parent = nullptr);

    // Checks the periods, confirms, calls the procedure and closes.
    void save() override;
    // What the boxes and dates ask for.
    DataClearing clearing() const;

private:
    QDateEdit* addDate(const char* name);

    QCheckBox* m_all;
    QCheckBox* m_period;
    QCheckBox* m_allBusiness;
    QCheckBox* m_shifts;
    QCheckBox* m_points;
    QCheckBox* m_accumulated;
    QDateEdit* m_businessFrom;
    QDateEdit* m_businessTo;
    QDateEdit* m_shiftFrom;
    QDateEdit* m_shiftTo;
    QDateEdit* m_pointsFrom;
    QDateEdit* m_pointsTo;
};

}  // namespace client
