#pragma once

#include "client/members/importantdates.h"

namespace client {

// "员工重要节日表": the same report over the staff (s_czy); every column is shown, and the
// start box is hidden.
class TForm_b_yg_rqtx : public ImportantDatesWindow {
    Q_OBJECT
public:
    explicit TForm_b_yg_rqtx(QWidget* parent = nullptr);
};

}  // namespace client
