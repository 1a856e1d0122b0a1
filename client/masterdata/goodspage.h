#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace client {

class CatalogueListPage;

// The goods part of the settings window's first page: the goods list with its category filter
// and search, label printing and the import, and the gift goods group.
class GoodsPage : public QWidget {
    Q_OBJECT
public:
    explicit GoodsPage(QWidget* parent = nullptr);

    // Reads the goods, the gift goods and the categories, and applies parameter row 33.
    void refresh();
    void filterByCategory(int index);
    void search(const QString& text);
    // Gifts are ordinary goods (row 33 is "1"): the gift group hides, the points column shows.
    void applyGiftMode(bool giftsAreGoods);
    bool giftsAreGoods() const { return m_giftsAreGoods; }

    // Labels for the current goods or for every goods with a self-made barcode.
    void printLabels(bool all);
    void showLabelSettings();
    void acceptLabelSettings();
    // The import of a chosen workbook; then the list is read again.
    void importFile(const QString& path);

    CatalogueListPage* goodsList() const { return m_goods; }
    CatalogueListPage* giftList() const { return m_gifts; }
    QGroupBox* giftGroup() const { return m_giftGroup; }
    QComboBox* categoryFilter() const { return m_filter; }
    QFrame* labelSettingsPanel() const { return m_labelPanel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readLabelSettings();

    bool m_giftsAreGoods = false;
    bool m_labelFlags[3] = {false, false, false};
    CatalogueListPage* m_goods;
    CatalogueListPage* m_gifts;
    QGroupBox* m_giftGroup;
    QComboBox* m_filter;
    QLineEdit* m_search;
    QFrame* m_labelPanel;
    QCheckBox* m_labelChecks[3];
};

// The page the settings window embeds.
QWidget* CreateGoodsPage(QWidget* parent);

}  // namespace client
