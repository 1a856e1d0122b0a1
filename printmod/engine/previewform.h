#pragma once

#include <QDialog>
#include <QImage>
#include <QList>

#include <functional>

#include "printmod/engine/page.h"
#include "printmod/engine/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace printmod {

// What the preview needs of a module: its pages as the preview lays them out with the stored
// settings, the settings window, and a print run.
struct PreviewSource {
    std::function<PrintSettings()> settings;  // the stored settings
    std::function<QList<Page>(const PrintSettings&)> layout;
    std::function<bool(QWidget*)> editSettings;  // true when the settings were stored
    std::function<void()> print;                 // a print run with the stored settings
    int records = 0;                             // for the "特殊打印" warning
};

// "打印预览": pages painted on a white sheet, with zoom, ruler, paging, settings and print.
class Tyechxdyylform : public QDialog {
    Q_OBJECT
public:
    explicit Tyechxdyylform(PreviewSource source, QWidget* parent = nullptr);

    int page() const { return m_page; }
    int pageCount() const { return int(m_pages.size()); }
    const QList<Page>& pages() const { return m_pages; }
    // The sheet as last painted.
    const QImage& sheet() const { return m_sheet; }

    void goToPage(int page);
    void repaintPage();
    void openSettings();
    void printAndClose();

private:
    void reload();
    void showRuler(bool on);
    int zoom(bool* ok) const;

    PreviewSource m_source;
    PrintSettings m_settings;
    QList<Page> m_pages;
    int m_page = 1;
    QImage m_sheet;
    QComboBox* m_zoom;
    QCheckBox* m_ruler;
    QLabel* m_rulerLabel;
    QLabel* m_sheetLabel;
    QLabel* m_pageNo;
    QLabel* m_pageCount;
    QList<QToolButton*> m_pageButtons;
    QScrollArea* m_scroll;
};

}  // namespace printmod
