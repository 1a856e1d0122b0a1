#pragma once

#include "client/members/importantdates.h"

namespace client {

// "会员重要节日表": members whose birthday or anniversary is today or this month. An operator
// without the right "会员姓名", "固定电话", "手机" or "地址" does not see that column.
class TForm_b_rqtx : public ImportantDatesWindow {
    Q_OBJECT
public:
    explicit TForm_b_rqtx(QWidget* parent = nullptr);

protected:
    void applyColumnRights() override;

private:
    bool m_rightsRead = false;
    QStringList m_hidden;
};

}  // namespace client
