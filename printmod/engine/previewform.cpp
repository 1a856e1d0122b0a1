/*
 * Builds the print preview dialog: a toolbar of zoom, refresh, ruler, paging, settings, print and
 * close controls above a scroll area that holds an optional ruler and the painted sheet. All page
 * data comes through the PreviewSource callbacks. reload() fetches the stored settings and lays
 * out the pages, and repaintPage() renders the current page at the chosen zoom into m_sheet and
 * shows it. Each control routes back to one of these methods, or to goToPage or showRuler, so
 * m_settings, m_pages, m_page and m_sheet stay in step.
 */
#include "printmod/engine/previewform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "printmod/engine/output.h"

namespace printmod {

namespace {

// Makes a tool button that is found by its object name and whose text doubles as its tooltip.
QToolButton* Button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(text);
    return b;
}

// A ruler in centimetres: a labelled tick every 29 pixels, ten small ticks 3 pixels apart,
// the sixth longer.
QPixmap Ruler(int width)
{
    // The width is clamped to at least 1, so a sheet that has not been painted yet (width 0) still
    // gives a valid pixmap. The height of 24 leaves room for the 14-pixel major ticks and for the
    // numbers drawn at y 22.
    QPixmap ruler(std::max(1, width), 24);
    ruler.fill(Qt::white);
    QPainter p(&ruler);
    p.setPen(Qt::black);
    // Stops at the last centimetre that starts inside the width. For example, width 100 gives
    // labels 0 to 3 at x 0, 29, 58 and 87; minor ticks past the edge are clipped by the pixmap.
    for (int cm = 0; cm * 29 < width; ++cm) {
        const int x = cm * 29;
        p.drawLine(x, 0, x, 14);
        p.drawText(x + 2, 22, QString::number(cm));
        // Minor ticks fall at x+3 through x+27; the one at t == 5 (x+15) is drawn 10 pixels long
        // and the rest 6.
        for (int t = 1; t < 10; ++t) p.drawLine(x + 3 * t, 0, x + 3 * t, t == 5 ? 10 : 6);
    }
    return ruler;
}

}  // namespace

// Builds and wires every widget first and calls reload() last, so the first page is painted only
// once every member it touches exists.
Tyechxdyylform::Tyechxdyylform(PreviewSource source, QWidget* parent) : QDialog(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("Tyechxdyylform"));
    setWindowTitle(QStringLiteral("打印预览"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("显示比例(%)："), this));
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("blComboBox"));
    m_zoom->setEditable(true);
    // The box is editable, so typed text also reaches repaintPage(); zoom() is what rejects
    // anything that is not a whole number from 10 to 400.
    for (int z : {100, 90, 80, 75, 70, 65, 60, 55, 50}) m_zoom->addItem(QString::number(z));
    bar->addWidget(m_zoom);
    auto* refresh = Button("SpeedButton1", QStringLiteral("刷新"), this);
    bar->addWidget(refresh);
    m_ruler = new QCheckBox(QStringLiteral("显示标尺(单位：厘米)"), this);
    m_ruler->setObjectName(QStringLiteral("bchCheckBox"));
    bar->addWidget(m_ruler);
    auto* first = Button("firstSpeedButton", QStringLiteral("首页"), this);
    auto* prior = Button("priorSpeedButton", QStringLiteral("前翻"), this);
    auto* next = Button("nextSpeedButton", QStringLiteral("后翻"), this);
    auto* last = Button("lastSpeedButton", QStringLiteral("末页"), this);
    // Kept together so reload() can enable or disable all four paging buttons at once.
    m_pageButtons = {first, prior, next, last};
    m_pageNo = new QLabel(this);
    m_pageNo->setObjectName(QStringLiteral("pagenolabel"));
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("pagecountlabel"));
    bar->addWidget(first);
    bar->addWidget(prior);
    bar->addWidget(new QLabel(QStringLiteral("第"), this));
    bar->addWidget(m_pageNo);
    bar->addWidget(new QLabel(QStringLiteral("页/共"), this));
    bar->addWidget(m_pageCount);
    bar->addWidget(new QLabel(QStringLiteral("页"), this));
    bar->addWidget(next);
    bar->addWidget(last);
    auto* setup = Button("printsetupSpeedButton", QStringLiteral("打印设置"), this);
    auto* print = Button("printSpeedButton", QStringLiteral("打印"), this);
    auto* close = Button("tchSpeedButton", QStringLiteral("关闭"), this);
    bar->addWidget(setup);
    bar->addWidget(print);
    bar->addWidget(close);
    bar->addStretch();

    m_rulerLabel = new QLabel(this);
    m_rulerLabel->hide();
    m_sheetLabel = new QLabel(this);
    auto* paper = new QWidget(this);
    auto* paperLayout = new QVBoxLayout(paper);
    paperLayout->addWidget(m_rulerLabel);
    paperLayout->addWidget(m_sheetLabel);
    paperLayout->addStretch();
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(paper);
    // The paper widget resizes with the scroll area, and its trailing stretch keeps the ruler and
    // the sheet at the top.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    auto* main = new QVBoxLayout(this);
    main->addLayout(bar);
    main->addWidget(m_scroll);

    // Fires on every edit, so a partly typed value such as 5 already shows the zoom error message.
    connect(m_zoom, &QComboBox::currentTextChanged, this, [this] { repaintPage(); });
    connect(refresh, &QToolButton::clicked, this, [this] { repaintPage(); });
    connect(m_ruler, &QCheckBox::toggled, this, [this](bool on) { showRuler(on); });
    connect(first, &QToolButton::clicked, this, [this] { goToPage(1); });
    // Previous and next can ask for page 0 or pageCount()+1; goToPage() ignores both.
    connect(prior, &QToolButton::clicked, this, [this] { goToPage(m_page - 1); });
    connect(next, &QToolButton::clicked, this, [this] { goToPage(m_page + 1); });
    connect(last, &QToolButton::clicked, this, [this] { goToPage(pageCount()); });
    connect(setup, &QToolButton::clicked, this, [this] { openSettings(); });
    connect(print, &QToolButton::clicked, this, [this] { printAndClose(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    reload();
}

// Asks the source again for its settings and pages, resets to page 1 and repaints. The paging
// buttons are disabled only for the Special style with at most one page. In every other case they
// stay enabled, even with a single page, where goToPage() refuses every move.
void Tyechxdyylform::reload()
{
    m_settings = m_source.settings();
    m_pages = m_source.layout(m_settings);
    const bool special = m_settings.style == Style::Special && m_pages.size() <= 1;
    for (QToolButton* b : m_pageButtons) b->setEnabled(!special);
    m_pageCount->setText(QString::number(pageCount()));
    m_page = 1;
    repaintPage();
}

// ok becomes false for text that is not a number and for values outside 10–400; for example, 500
// returns 500 with ok false. ok must point to a bool.
int Tyechxdyylform::zoom(bool* ok) const
{
    const int z = m_zoom->currentText().trimmed().toInt(ok);
    if (*ok && (z < 10 || z > 400)) *ok = false;
    return z;
}

void Tyechxdyylform::goToPage(int page)
{
    // With no pages, pageCount() is 0 and every request is ignored. Asking for the current page
    // causes no repaint.
    if (page < 1 || page > pageCount() || page == m_page) return;
    m_page = page;
    repaintPage();
}

void Tyechxdyylform::repaintPage()
{
    bool ok = false;
    const int z = zoom(&ok);
    // On a bad zoom the message is shown and the old sheet and page number stay on screen.
    if (!ok) {
        common::Dialogs::message(QStringLiteral("显示数字比例不对"), QStringLiteral("提示"), common::DialogIcon::Error);
        return;
    }
    m_pageNo->setText(QString::number(m_page));
    // With no pages, the page number is still updated but m_sheet keeps its previous image. The
    // index relies on m_page staying within 1..pageCount().
    if (m_pages.isEmpty()) return;
    m_sheet = RenderPreview(m_pages[m_page - 1], m_settings, z);
    m_sheetLabel->setPixmap(QPixmap::fromImage(m_sheet));
    // The ruler takes the width of the newly painted sheet, so it is rebuilt after each repaint
    // while the box is checked.
    if (m_ruler->isChecked()) showRuler(true);
}

void Tyechxdyylform::showRuler(bool on)
{
    m_rulerLabel->setVisible(on);
    // When the ruler is turned off, the label is only hidden and keeps its last pixmap.
    if (on) m_rulerLabel->setPixmap(Ruler(m_sheet.width()));
}

void Tyechxdyylform::openSettings()
{
    // Does nothing when the source has no settings window or when the window returns false.
    if (!m_source.editSettings || !m_source.editSettings(this)) return;
    // If this changes the text, it repaints at once through the currentTextChanged connection,
    // still with the pages from before the edit.
    m_zoom->setCurrentText(QStringLiteral("100"));
    // Reads the freshly stored settings from the source rather than m_settings. For the Special
    // style with over 1000 records, the warning is shown and the old pages stay without a reload.
    if (m_source.settings().style == Style::Special && m_source.records > 1000) {
        common::Dialogs::message(QStringLiteral("特殊打印预览时如果数据记录过多，不能完全显示！"),
                                 QStringLiteral("提示"), common::DialogIcon::Warning);
        return;
    }
    reload();
}

void Tyechxdyylform::printAndClose()
{
    // The print callback is optional; the dialog is accepted either way.
    if (m_source.print) m_source.print();
    accept();
}

}  // namespace printmod
