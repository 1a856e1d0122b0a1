#pragma once

#include "client/core/okcanceldialog.h"
#include "client/reports/reportdescription.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

namespace client {

// The small condition windows of the reports (TForm_tj_chzh, _qxj, _czjl, _khlx, _spml): a
// period of dates and times, and by kind a branch list, an operation list or member edits.
class ConditionWindow : public OkCancelDialog {
    Q_OBJECT
public:
    // `mayChooseBranch`: admin or a holder of "查询其它分支机构"; others get their own branch.
    ConditionWindow(ConditionKind kind, bool mayChooseBranch, const QString& ownBranch, QWidget* parent = nullptr);

    void save() override;
    ReportPeriod period() const;

    QDateEdit* startDate() const { return m_startDate; }
    QDateEdit* endDate() const { return m_endDate; }
    QTimeEdit* startTime() const { return m_startTime; }
    QTimeEdit* endTime() const { return m_endTime; }
    QComboBox* branchBox() const { return m_branch; }
    QComboBox* operationBox() const { return m_operation; }

    // The branch list's items: "所有", then "code-name" of every branch.
    void fillBranches();

private:
    ConditionKind m_kind;
    bool m_mayChooseBranch;
    QString m_ownBranch;
    QDateEdit* m_startDate;
    QDateEdit* m_endDate;
    QTimeEdit* m_startTime;
    QTimeEdit* m_endTime;
    QComboBox* m_branch = nullptr;
    QComboBox* m_operation = nullptr;
    QLineEdit* m_cardNo = nullptr;
    QLineEdit* m_memberNo = nullptr;
    QLineEdit* m_memberName = nullptr;
};

}  // namespace client
