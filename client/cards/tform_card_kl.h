#pragma once

#include <QDialog>
#include <QString>

#include "client/core/passwordcheck.h"

class QLineEdit;
class QPushButton;

namespace client {

// The card password check "会员卡口令验证" for one card: "请输入密码：" (masked), "确定(F2)"
// accepts when the password is right, else "密码不对!"; "取消(Esc)" cancels.
class TForm_card_kl : public QDialog {
    Q_OBJECT
public:
    explicit TForm_card_kl(const QString& cardNumber, QWidget* parent = nullptr);

    // Checks the holder of card `number`: true at once for a card without password; otherwise
    // the dialog asks and answers whether the right password was given.
    static bool Verify(const QString& cardNumber, QWidget* parent = nullptr);

    QLineEdit* passwordField() const { return m_password; }
    // "确定(F2)": accepts, or "密码不对!" with the focus on the field.
    void confirm();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_number;
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace client
