#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace client {

// Changing the logged-in operator's own password ("修改密码").
class TForm_xgmm : public QDialog {
    Q_OBJECT
public:
    explicit TForm_xgmm(QWidget* parent = nullptr);

    // Checks the old password against the stored digest (none stored needs none), stores the
    // digest of the trimmed new one and closes. Abandons on a refusal or a failing command.
    void save();

    QLineEdit* oldField() const { return m_old; }
    QLineEdit* newField() const { return m_new; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_old;
    QLineEdit* m_new;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace client
