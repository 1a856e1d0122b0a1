#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "client/checkout/cardidentity.h"
#include "client/checkout/customerdisplay.h"
#include "client/checkout/pendinglines.h"
#include "client/checkout/receiptprint.h"
#include "client/checkout/salecalc.h"
#include "common/dataset.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace client {

class DataGrid;

// "消费结帐": the consumption checkout. Identifies a member card (typed, read from an IC card or
// chosen in the lookup), shows the member's balances, history and reminders, and collects the
// sale's lines, which live on the server as the operator's pending lines from the moment they
// are entered, with the running totals of the payment panel.
class TForm_xfjzh : public QDialog {
    Q_OBJECT
public:
    static constexpr char kCaption[] =
        "消费结帐     快捷键  IC卡：F7   结算：F6  签单：F4  介绍人：F5  现金：F9 银联：F10 储值：F11 优惠券：F12";

    explicit TForm_xfjzh(QWidget* parent = nullptr);
    ~TForm_xfjzh() override;

    // The time the window works with (today's reminders, the card-entry timing); tests fix it.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    void setEntryTimer(ManualEntryTimer timer) { m_entryTimer = std::move(timer); }
    // Runs the modal choice windows (payment kind, swipe items); tests answer them.
    using ModalRunner = std::function<int(QDialog&)>;
    void setModalRunner(ModalRunner runner);

    // The opening steps: posted lines removed, goods and pending lines, parameters, staff lists,
    // customer display. Done when the window is first shown.
    void load();

    // --- Card identification
    // Enter in the card field: the typed number (timed when manual entry is forbidden).
    void cardEntered();
    // A key typed into the card field (starts the entry timer).
    void cardKeyTyped();
    // Identifies the card with this number; `checkExists` first counts the card in s_card.
    void identifyNumber(const QString& number, bool checkExists);
    // Identifies the card of the current row of `row` (a V_card_gl row, as the lookup gives).
    void identifyRow(const common::DataSet& row);
    // The card lookup (Home or the field's button); refused silently with manual entry forbidden.
    void lookupCard();
    // F7: the card in the IC card reader.
    void readIcCard();
    // Resets the card, the payment fields and the timer; the pending lines stay.
    void resetWindow();

    // --- Lines
    virtual void searchGoods(const QString& text);
    // Adds the goods of the goods grid's current row with the entered quantity.
    virtual void addLine();
    // Removes the pending-line grid's current line.
    void deleteLine();
    // "作废(End)": removes every pending line and resets the window.
    void voidLines();
    // Recomputes every total from the lines (the receivable field's entry).
    void recomputeTotals();
    // Applies an arbitrary price (`price` true) or discount rate to the current line, after the
    // permission and the authorising user's password.
    void repriceLine(bool price, const QString& value, const QString& user, const QString& password);

    // --- Settlement
    // "结帐(PageDown)": the checks in their order, verification, the daily limit, posting, the
    // customer display, the cash drawer, the receipt, the IC card and the reset.
    void checkout();
    // F4 or the signer button: the signed-bill panel; its "确定" with the typed values.
    virtual void openSignedBill();
    virtual void confirmSignedBill(const QString& user, const QString& password, const QString& amount);
    // F5 or the introducer's button: a card from the card lookup.
    void chooseIntroducer();
    // "重打单据": today's documents; "查询" those from a date; "打  印" the chosen one.
    void showReprint();
    void queryReprint(const QDate& from);
    void reprint();
    void closeReprint();

    // The counter's devices: read from the local settings when the window opens, unless set
    // before (tests point them at files and pseudo-terminals).
    struct Devices {
        bool drawer = false;   // the cash drawer is in use
        QString drawerDevice;  // its character device
        QString displayPort;   // the customer display's serial port, empty for none
    };
    void setDevices(const Devices& devices) { m_devicesOverride = devices; }

    // --- History and member
    void priorDocument();
    void nextDocument();
    void showMemberFile();

    // --- State for callers and tests
    const CardContext& card() const { return m_card; }
    bool verified() const { return m_verified; }
    common::DataSet& lines() { return m_lines; }
    common::DataSet& goods() { return m_goods; }
    common::DataSet& documents() { return m_docs; }
    common::DataSet& documentLines() { return m_docLines; }
    const SaleTotals& totals() const { return m_totals; }
    const RoundingSettings& rounding() const { return m_rounding; }
    bool birthdayShown() const;
    QDialog* photoWindow() const { return m_photo; }
    QTabWidget* leftTabs() const { return m_leftTabs; }
    DataGrid* goodsGrid() const { return m_goodsGrid; }
    DataGrid* linesGrid() const { return m_linesGrid; }
    QLineEdit* field(const QString& objectName) const;
    QLabel* label(const QString& objectName) const;
    QCheckBox* box(const QString& objectName) const;
    const QString& signer() const { return m_signer; }
    const QString& remainingText() const { return m_remaining; }
    const QString& lastDocument() const { return m_lastDocument; }
    common::DataSet& reprintDocuments() { return m_reprintDocs; }
    common::DataSet& reprintLines() { return m_reprintLines; }
    QWidget* signedBillPanel() const { return m_signedPanel; }
    QWidget* reprintPanel() const { return m_reprintPanel; }

    // The window kind of the lines (t_sale_mx_tmp.bs): the checkout's, or the quick channel's.
    int windowKind() const { return m_windowKind; }

protected:
    // A counter window over the lines of `windowKind` (the quick channel builds on this one).
    TForm_xfjzh(int windowKind, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The goods list: all goods, or those matching `text` (empty: all).
    virtual QString goodsSql(const QString& text) const;
    // A double click on the goods grid's current row.
    virtual void goodsChosen();
    // The window's own keys before the shared ones; true when handled.
    virtual bool handleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers);
    bool quickChannel() const { return m_windowKind == kQuickChannelWindow; }
    // Hides a field and the captions that name it.
    void hideField(QWidget* field);
    // The local setting that remembers "结账打印", and the receipt module.
    QString printSwitchKey() const;
    ReceiptKind receiptKind() const;

    void buildWindow();
    QWidget* buildTitle();
    QWidget* buildCardBar();
    QWidget* buildLeftPanel();
    QWidget* buildLinePanel();
    QWidget* buildPaymentPanel();
    QWidget* buildRepricePanel();
    QWidget* buildFingerprintPanel();

    void readParameters();
    void clearCard(bool clearField);
    void showCard();
    void loadHistory();
    void showDocument(int index);
    void checkReminders();
    void verifyHolder();
    void showPhoto();
    void closePhoto();
    // Writes a line (and its reservation) on the server, then shows it with its number.
    // Whether the card holds a wallet balance the goods may be paid from, a usable limited-count
    // package or a current limited-time entitlement for it.
    bool goodsEntitled(const QString& goods);
    // The swipe-item window after a verified identification: the chosen package uses become lines.
    void quickSwipe();
    void storeLine(const NewSaleLine& line, const QString& unit, const QString& shownRemark);
    void setTotalsShown();
    void recomputeChange();
    void focusReceivable();
    void cardFieldEdited();
    void cancelFingerprint(const QString& user, const QString& password);
    void showRepricePanel(bool price);
    QDate today() const;
    QWidget* buildSignedBillPanel();
    QWidget* buildReprintPanel();
    // Leaving a payment field: an empty one becomes "0"; a stored value above the balance is
    // refused and keeps the focus.
    void paymentFieldLeft(QLineEdit* field);
    // Checkout's verification of an unverified card holder: the card password window.
    bool verifyAtCheckout();
    QString postSale();
    void afterPosting(const QString& documentNumber);
    void loadReprintLines();

    int m_windowKind = kCheckoutWindow;
    Clock m_clock;
    ModalRunner m_runModal;
    ManualEntryTimer m_entryTimer;
    bool m_loaded = false;

    // Switches of the parameters.
    bool m_icCards = false;         // 1
    bool m_noManualEntry = false;   // 3
    bool m_verifyRequired = false;  // 18
    bool m_printAfter = false;      // 25
    bool m_usageReminder = false;   // 31
    bool m_quickCount = false;      // 34
    bool m_quickTime = false;       // 35
    RoundingSettings m_rounding;    // 12, 36
    int m_receiptCopies = 1;        // 10, 11

    CardContext m_card;
    bool m_verified = false;
    SaleTotals m_totals;
    CustomerDisplay m_display;
    int m_docIndex = -1;

    common::DataSet m_goods;
    common::DataSet m_lines;
    common::DataSet m_docs;
    common::DataSet m_docLines;

    QPointer<QDialog> m_photo;
    QMovie* m_movie = nullptr;
    bool m_birthday = false;
    bool m_repricePrice = false;

    QWidget* m_title = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_cardEdit = nullptr;
    QToolButton* m_cardLookup = nullptr;
    QLabel* m_mch = nullptr;
    QLabel* m_lx = nullptr;
    QLabel* m_ye = nullptr;
    QLabel* m_dzye = nullptr;
    QLabel* m_jf = nullptr;
    QLabel* m_sr = nullptr;
    QLabel* m_animation = nullptr;
    QLabel* m_lastSale = nullptr;
    QLineEdit* m_goodsCode = nullptr;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_remark = nullptr;
    QComboBox* m_seller = nullptr;
    QComboBox* m_employee = nullptr;
    QTabWidget* m_leftTabs = nullptr;
    DataGrid* m_goodsGrid = nullptr;
    DataGrid* m_linesGrid = nullptr;
    DataGrid* m_historyGrid = nullptr;
    QLabel* m_position = nullptr;
    QMenu* m_lineMenu = nullptr;
    QAction* m_priceAction = nullptr;
    QAction* m_discountAction = nullptr;

    QLineEdit* m_receivable = nullptr;
    QLineEdit* m_cash = nullptr;
    QLineEdit* m_unionPay = nullptr;
    QLineEdit* m_stored = nullptr;
    QLineEdit* m_coupon = nullptr;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_time = nullptr;
    QLineEdit* m_signed = nullptr;
    QLineEdit* m_wallet = nullptr;
    QLineEdit* m_change = nullptr;
    QLineEdit* m_received = nullptr;
    QLineEdit* m_introducer = nullptr;
    QCheckBox* m_preview = nullptr;
    QCheckBox* m_cancelFingerprint = nullptr;
    QCheckBox* m_printBox = nullptr;
    QWidget* m_repricePanel = nullptr;
    QLabel* m_repriceCaption = nullptr;
    QLineEdit* m_repriceValue = nullptr;
    QLineEdit* m_repriceUser = nullptr;
    QLineEdit* m_repricePassword = nullptr;
    // Settlement.
    std::optional<Devices> m_devicesOverride;
    Devices m_devices;
    CounterReceiptLayout m_receipt;
    common::DataSet m_header;
    QString m_signer;
    QString m_remaining;
    QString m_lastDocument;
    bool m_leavingPayment = false;
    common::DataSet m_reprintDocs;
    common::DataSet m_reprintLines;
    QPushButton* m_checkoutButton = nullptr;
    QWidget* m_signedPanel = nullptr;
    QLineEdit* m_signedUser = nullptr;
    QLineEdit* m_signedPassword = nullptr;
    QLineEdit* m_signedAmount = nullptr;
    QWidget* m_reprintPanel = nullptr;
    QDateEdit* m_reprintDate = nullptr;
    DataGrid* m_reprintDocsGrid = nullptr;
    DataGrid* m_reprintLinesGrid = nullptr;
    QWidget* m_fingerprintPanel = nullptr;
    QLineEdit* m_fingerprintUser = nullptr;
    QLineEdit* m_fingerprintPassword = nullptr;
};

// The window as the main window opens it ("消费结帐").
QDialog* CreateCheckoutWindow(QWidget* parent);

}  // namespace client
