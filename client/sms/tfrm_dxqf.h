#pragma once

#include <QDialog>
#include <QString>

#include "common/dataset.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace sms {
class SmsClient;
}

namespace client {

class DataGrid;
class SmsBroadcast;

// The SMS broadcast window ("短信设置"): picks recipients among the active cards with a mobile
// number, and sends one text to all of them at once or leaves it for the main window to send on
// a chosen day. The window has its own connection to the gateway, opened and logged in when it
// opens and closed with it, so no notice reaches it once it is gone.
//
// Sending at once submits every number once (blank lines are no recipients, a number listed
// twice is sent once), shows the progress and each number's outcome, and tells the operator
// when numbers failed. The service's notices are shown in the log box and kept in the SMS log
// of the settings folder.
class Tfrm_dxqf : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_dxqf(QWidget* parent = nullptr);
    ~Tfrm_dxqf() override;

    sms::SmsClient* smsClient() const { return m_client; }
    bool loggedIn() const { return m_loggedIn; }
    const common::DataSet& cards() const { return m_cards; }
    // The broadcast of the last "确定" (null before one).
    SmsBroadcast* broadcast() const { return m_broadcast; }

    // "确定" and the arrow button, as their buttons run them.
    void confirm();
    void copyNumbers();
    // The cards of the chosen type (all types while none is chosen).
    void listCards();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString cardCondition() const;
    void connectService();
    void sendNow(const QString& numbers, const QString& text);
    void sendLater(const QString& numbers, const QString& text);
    void onLoginState(int state, int error);
    void onRecipientChanged(int index);
    void onFinished();
    void log(const QString& line);
    void addOutcomeRow(const QString& number, const QString& result);

    sms::SmsClient* m_client = nullptr;
    SmsBroadcast* m_broadcast = nullptr;
    bool m_loggedIn = false;
    bool m_moved = false;
    common::DataSet m_cards;
    QComboBox* m_type = nullptr;
    QCheckBox* m_ownBranch = nullptr;
    QLabel* m_listNote = nullptr;
    DataGrid* m_grid = nullptr;
    QPlainTextEdit* m_numbers = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QRadioButton* m_now = nullptr;
    QRadioButton* m_later = nullptr;
    QDateEdit* m_date = nullptr;
    QProgressBar* m_progress = nullptr;
    QTableWidget* m_outcomes = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_outcomeOffset = 0;  // outcome rows above the broadcast's (numbers refused here)
};

QDialog* CreateSmsBroadcastWindow(QWidget* parent);

}  // namespace client
