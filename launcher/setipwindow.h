#pragma once

#include <QDialog>

class QLineEdit;

namespace launcher {

// "请设置IP地址": asks for the server's address when the configured one does not answer.
class Tsetipfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tsetipfrm(const QString& configPath, int* expectedClose, QWidget* parent = nullptr);

private:
    void confirm();

    QString m_configPath;
    int* m_expectedClose;
    QLineEdit* m_ip;
};

}  // namespace launcher
