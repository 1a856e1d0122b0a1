#pragma once

#include "client/core/okcanceldialog.h"

class QLabel;

namespace client {

// "数据备份": asks the data server for its backup (back_sj) and says where it went or why not.
class TForm_back : public OkCancelDialog {
    Q_OBJECT
public:
    explicit TForm_back(QWidget* parent = nullptr);

    // Shows the waiting panel, waits `pauseMs` (one second, so the panel is seen), calls the
    // server's backup and tells the outcome with the backup file's name; then closes.
    void save() override;
    void setPause(int ms) { m_pauseMs = ms; }

private:
    QLabel* m_panel;
    int m_pauseMs = 1000;
};

}  // namespace client
