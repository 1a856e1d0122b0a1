#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace client {

// Whether `typed` is the password of card `number`: its stored digest is empty (no password), or
// the digest of the trimmed typed text equals it. A card that does not exist never matches.
// Failing to read: "网络异常不能提取数据！", abandon.
bool CardPasswordMatches(const QString& number, const QString& typed);
// Whether card `number` has a password. Failing as above.
bool CardHasPassword(const QString& number);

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
