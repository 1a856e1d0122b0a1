#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "client/checkout/cardidentity.h"
#include "common/dataset.h"
#include "common/money.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;

namespace client {

class DataGrid;

// "兑换商品": a member exchanges the points on the card for gifts. The operator identifies the
// card, books gifts and quantities (kept on the server as the operator's gift lines until the
// exchange), and confirms; p_save_th_lp books the exchange and takes the points.
class TForm_thsp : public QDialog {
    Q_OBJECT
public:
    explicit TForm_thsp(QWidget* parent = nullptr);
    ~TForm_thsp() override;

    // Runs the modal windows (card password, lookup); tests answer them.
    using ModalRunner = std::function<int(QDialog&)>;
    void setModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }
    void setEntryTimer(ManualEntryTimer timer) { m_entryTimer = std::move(timer); }

    // The opening steps; done when the window is first shown.
    void load();

    void cardEntered();
    void identifyNumber(const QString& number, bool checkExists);
    void lookupCard();
    void readIcCard();
    void searchGifts(const QString& text);
    // "增加(+)": the current gift with the typed quantity.
    void addLine();
    // "删除": the current gift line.
    void deleteLine();
    // "作废(End)": every gift line and the card.
    void voidLines();
    // "确定(PageDn)": the exchange.
    void confirm();
    void priorDocument();
    void nextDocument();

    const CardContext& card() const { return m_card; }
    bool verified() const { return m_verified; }
    common::Money total() const { return m_total; }
    common::DataSet& gifts() { return m_gifts; }
    common::DataSet& lines() { return m_lines; }
    common::DataSet& documentLines() { return m_docLines; }
    QLineEdit* field(const QString& objectName) const;
    QLabel* label(const QString& objectName) const;
    QTabWidget* tabs() const { return m_tabs; }
    DataGrid* linesGrid() const { return m_linesGrid; }
    DataGrid* giftsGrid() const { return m_giftsGrid; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCardBar();
    QWidget* buildLeftPanel();
    QWidget* buildRightPanel();
    bool handleKey(QObject* watched, int key, Qt::KeyboardModifiers modifiers);
    void takeCard(const common::DataSet& row);
    void clearCard();
    bool verify();
    void loadLines();
    void loadHistory();
    void showDocument(int index);
    void cancelFingerprint();

    ModalRunner m_runModal;
    ManualEntryTimer m_entryTimer;
    bool m_loaded = false;
    bool m_icCards = false;         // 1
    bool m_noManualEntry = false;   // 3
    bool m_verifyRequired = false;  // 19
    bool m_goodsCatalogue = false;  // 33

    CardContext m_card;
    bool m_verified = false;
    common::Money m_total;
    int m_docIndex = -1;
    common::DataSet m_gifts;
    common::DataSet m_lines;
    common::DataSet m_docs;
    common::DataSet m_docLines;

    QLineEdit* m_cardEdit = nullptr;
    QToolButton* m_cardLookup = nullptr;
    QLabel* m_mch = nullptr;
    QLabel* m_lx = nullptr;
    QLabel* m_ye = nullptr;
    QLabel* m_dzye = nullptr;
    QLabel* m_jf = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_quantity = nullptr;
    QTabWidget* m_tabs = nullptr;
    DataGrid* m_giftsGrid = nullptr;
    DataGrid* m_historyGrid = nullptr;
    QLabel* m_position = nullptr;
    DataGrid* m_linesGrid = nullptr;
    QCheckBox* m_cancelFingerprint = nullptr;
    QWidget* m_fingerprintPanel = nullptr;
    QLineEdit* m_fingerprintUser = nullptr;
    QLineEdit* m_fingerprintPassword = nullptr;
};

QDialog* CreateGiftExchangeWindow(QWidget* parent);

}  // namespace client
