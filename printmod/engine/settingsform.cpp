/*
 * Builds the "打印设置" dialog for one settings kind and key. It loads the stored values into the
 * controls and writes them back on "确定". The constructor creates the controls and hides rows that
 * the kind does not use, then wires the signals before calling load, so the style handler already
 * applies to the loaded values. confirm runs CheckSettingsTexts on the raw texts and only then
 * saves through settings(). settings() starts from the stored values, so fields the window does
 * not edit keep what is stored.
 */
#include "printmod/engine/settingsform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/dialogs.h"

namespace printmod {

namespace {

// The validator is owned by the edit and limits typing to the pattern, for example digits and dots
// for scales. It does not forbid texts like "1.2.3", which CheckSettingsTexts refuses later.
QLineEdit* Edit(const char* name, const char* pattern, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), e));
    return e;
}

// Margins are whole millimetres from -20 to 300; negative values are allowed here and by
// LoadSettings.
QSpinBox* Margin(const char* name, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(-20, 300);
    return s;
}

}  // namespace

Tpublicdyfrm::Tpublicdyfrm(SettingsKind kind, const QString& key, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_key(key)
{
    setObjectName(QStringLiteral("Tpublicdyfrm"));
    setWindowTitle(QStringLiteral("打印设置"));
    auto* form = new QFormLayout;
    m_top = Margin("topSpinEdit", this);
    m_left = Margin("leftSpinEdit", this);
    m_scaleX = Edit("xblEdit", "[0-9.]*", this);
    m_scaleY = Edit("yblEdit", "[0-9.]*", this);
    m_rows = Edit("hshEdit", "[0-9]*", this);
    m_docs = Edit("djhshEdit", "[0-9]*", this);
    m_width = Edit("Edit_width", "[0-9.]*", this);
    m_length = Edit("Edit_length", "[0-9.]*", this);
    m_rangeEdit = Edit("dyfwEdit", "[0-9,]*", this);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("CBB_size"));
    for (const Paper& p : PaperTable()) m_paper->addItem(p.name);
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("dyfshComboBox"));
    // Only Grid offers the General style, listed first. ListGrid and the other kinds get Standard
    // then Special, and load falls back to Standard when the stored style is not in the list.
    if (kind == SettingsKind::Grid) m_style->addItem(StyleName(Style::General));
    m_style->addItem(StyleName(Style::Standard));
    m_style->addItem(StyleName(Style::Special));
    m_portrait = new QRadioButton(QStringLiteral("纵向"), this);
    m_portrait->setObjectName(QStringLiteral("zxRadioButton"));
    m_landscape = new QRadioButton(QStringLiteral("横向"), this);
    m_landscape->setObjectName(QStringLiteral("hxRadioButton"));
    m_all = new QRadioButton(QStringLiteral("全部"), this);
    m_all->setObjectName(QStringLiteral("qbRadioButton"));
    m_range = new QRadioButton(QStringLiteral("页码范围"), this);
    m_range->setObjectName(QStringLiteral("fwRadioButton"));
    m_serial = new QCheckBox(QStringLiteral("打印序号"), this);
    m_serial->setObjectName(QStringLiteral("xhCheckBox"));
    // The serial checkbox is created hidden and never placed in a layout; its stored value still
    // passes through load and settings().
    m_serial->hide();
    m_docsLabel = new QLabel(kind == SettingsKind::Label ? QStringLiteral("列数：") : QStringLiteral("单据数："), this);

    form->addRow(QStringLiteral("上边距(毫米)："), m_top);
    form->addRow(QStringLiteral("左边距(毫米)："), m_left);
    form->addRow(QStringLiteral("横向缩放系数："), m_scaleX);
    form->addRow(QStringLiteral("纵向缩放系数："), m_scaleY);
    form->addRow(kind == SettingsKind::Label ? QStringLiteral("行数：") : QStringLiteral("每页行数："), m_rows);
    form->addRow(m_docsLabel, m_docs);
    form->addRow(QStringLiteral("纸张："), m_paper);
    form->addRow(QStringLiteral("宽度(厘米)："), m_width);
    form->addRow(QStringLiteral("长度(厘米)："), m_length);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    form->addRow(QStringLiteral("方向："), orientation);
    form->addRow(QStringLiteral("打印方式："), m_style);
    auto* range = new QHBoxLayout;
    range->addWidget(m_all);
    range->addWidget(m_range);
    range->addWidget(m_rangeEdit);
    form->addRow(QStringLiteral("打印范围："), range);

    // Grid and ListGrid are the only kinds that keep the style and page-range rows. Receipt
    // additionally drops rows and documents, ListGrid only documents, and Label keeps both.
    const bool grid = kind == SettingsKind::Grid || kind == SettingsKind::ListGrid;
    const auto hideRow = [form](QWidget* w) { form->setRowVisible(w, false); };
    if (!grid) {
        hideRow(m_style);
        hideRow(m_rangeEdit);
    }
    if (kind == SettingsKind::Receipt) {
        hideRow(m_rows);
        hideRow(m_docs);
    }
    if (kind == SettingsKind::ListGrid) hideRow(m_docs);

    m_ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);

    connect(m_style, &QComboBox::currentTextChanged, this, [this] { styleChanged(); });
    // activated fires only on a user's choice, not on load's setCurrentIndex, so loading never
    // overwrites the stored width and length with the table's sizes.
    connect(m_paper, &QComboBox::activated, this, [this] { paperChanged(); });
    // The page-range edit is usable only while the range button is checked; load starts with "全部"
    // checked and the edit disabled.
    connect(m_range, &QRadioButton::toggled, m_rangeEdit, &QWidget::setEnabled);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (confirm()) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after the connections so that setting the style index already reaches styleChanged.
    load();
}

void Tpublicdyfrm::load()
{
    const PrintSettings s = LoadSettings(m_key);
    m_top->setValue(s.topMm);
    m_left->setValue(s.leftMm);
    m_scaleX->setText(QString::number(s.scaleX));
    m_scaleY->setText(QString::number(s.scaleY));
    m_rows->setText(QString::number(s.rowsPerPage));
    // ListGrid always shows one document. Its hidden documents field therefore still passes the
    // non-zero check in confirm.
    m_docs->setText(m_kind == SettingsKind::ListGrid ? QStringLiteral("1") : QString::number(s.docsPerSheet));
    const int paper = m_paper->findText(s.paperName);
    // An unknown paper name selects index 1, which is A4 in PaperTable's order.
    m_paper->setCurrentIndex(paper >= 0 ? paper : 1);
    m_width->setText(QString::number(s.widthCm, 'f', 2));
    m_length->setText(QString::number(s.lengthCm, 'f', 2));
    m_rangeEdit->setText(s.pageRange);
    (s.landscape ? m_landscape : m_portrait)->setChecked(true);
    const int style = m_style->findText(StyleName(s.style));
    m_style->setCurrentIndex(style >= 0 ? style : m_style->findText(StyleName(Style::Standard)));
    m_serial->setChecked(s.serial);
    m_all->setChecked(true);
    m_rangeEdit->setEnabled(false);
    // Called explicitly because setCurrentIndex emits no change when the index is already the
    // loaded one.
    styleChanged();
}

void Tpublicdyfrm::styleChanged()
{
    const bool grid = m_kind == SettingsKind::Grid || m_kind == SettingsKind::ListGrid;
    // The Special style in a grid kind locks rows, documents and orientation and forces portrait.
    // Other kinds ignore the style and keep everything enabled.
    const bool enable = !(grid && m_style->currentText() == StyleName(Style::Special));
    m_rows->setEnabled(enable);
    m_docs->setEnabled(enable);
    m_portrait->setEnabled(enable);
    m_landscape->setEnabled(enable);
    if (!enable) m_portrait->setChecked(true);
}

void Tpublicdyfrm::paperChanged()
{
    const int i = m_paper->currentIndex();
    if (i < 0 || i >= PaperTable().size()) return;
    const Paper& p = PaperTable()[i];
    // The table's 0.1 mm sizes become centimetres: A4's 2100 gives "21.00", and 2970 gives
    // "29.70".
    m_width->setText(QString::number(p.width / 100.0, 'f', 2));
    m_length->setText(QString::number(p.length / 100.0, 'f', 2));
}

PrintSettings Tpublicdyfrm::settings() const
{
    // Starting from the stored settings keeps values the window does not change for this kind,
    // such as a receipt's rows and style.
    PrintSettings s = LoadSettings(m_key);
    s.topMm = m_top->value();
    s.leftMm = m_left->value();
    // Texts that do not parse become 0. confirm checks them first, so only an unchecked call can
    // return such values.
    s.scaleX = m_scaleX->text().trimmed().toDouble();
    s.scaleY = m_scaleY->text().trimmed().toDouble();
    if (m_kind != SettingsKind::Receipt) {
        s.rowsPerPage = m_rows->text().trimmed().toInt();
        s.docsPerSheet = m_kind == SettingsKind::ListGrid ? 1 : m_docs->text().trimmed().toInt();
    }
    s.paperName = m_paper->currentText();
    s.widthCm = m_width->text().trimmed().toDouble();
    s.lengthCm = m_length->text().trimmed().toDouble();
    // The range text is taken even while "全部" is selected; it is stored, but nothing here marks
    // which radio button was chosen.
    s.pageRange = m_rangeEdit->text();
    s.landscape = m_landscape->isChecked();
    if (const auto style = StyleFromName(m_style->currentText()); style && m_kind != SettingsKind::Receipt)
        s.style = *style;
    s.serial = m_serial->isChecked();
    return s;
}

bool Tpublicdyfrm::confirm()
{
    const SettingsTexts texts{m_top->text(),  m_left->text(), m_scaleX->text(), m_scaleY->text(),
                              m_rows->text(), m_docs->text(), m_width->text(),  m_length->text()};
    // Rows and documents are checked together for every kind except Receipt.
    const bool rows = m_kind != SettingsKind::Receipt;
    const QString docsMessage = m_kind == SettingsKind::Label ? QStringLiteral("列数数不能为零或不能为空！")
                                                              : QStringLiteral("单据数不能为零或不能为空！");
    if (const auto problem = CheckSettingsTexts(texts, rows, rows, docsMessage)) {
        common::Dialogs::message(problem->message, QStringLiteral("提示"), common::DialogIcon::Warning);
        // The control is looked up by the objectName that CheckSettingsTexts returns, so those
        // names and the ones set in the constructor must match.
        if (auto* w = findChild<QWidget*>(problem->control)) w->setFocus();
        return false;
    }
    // Saved through settings(), which rereads the stored key, so anything written to that key
    // since load is kept for fields this kind does not edit.
    SaveSettings(m_key, settings(), m_kind == SettingsKind::Receipt);
    return true;
}

}  // namespace printmod
