#pragma once

#include <QMainWindow>

class QLabel;

namespace client {

// The operator's home window. Closing it ends the session: the session row is removed, the
// closing flag is set (so the lost connection is expected) and the program ends.
class Tfrm_main : public QMainWindow {
    Q_OBJECT
public:
    // `closingFlag` is the launcher's expected-close flag (may be null in tests).
    explicit Tfrm_main(int* closingFlag, QWidget* parent = nullptr);
    ~Tfrm_main() override;

    bool closing() const { return m_closing; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void endSession();

    int* m_closingFlag;
    bool m_closing = false;
    bool m_sessionEnded = false;
    QLabel* m_operatorLabel;
};

}  // namespace client
