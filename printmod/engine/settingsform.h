#pragma once

#include <QDialog>
#include <QString>

#include "printmod/engine/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace printmod {

// Which fields the settings window shows.
enum class SettingsKind {
    Grid,      // every field; the style list by mode
    ListGrid,  // list-only modes: "标准打印" and "特殊打印", one document per sheet
    Receipt,   // margins, scales, paper and orientation only
    Label,     // rows per page and "列数" (labels per row), no style
};

// "打印设置": edits the stored print settings of one settings key. "确定(&Y)" checks the values
// (a message through the dialog service and the focus on the control at fault) and stores them;
// "取消(&C)" closes without storing.
class Tpublicdyfrm : public QDialog {
    Q_OBJECT
public:
    Tpublicdyfrm(SettingsKind kind, const QString& key, QWidget* parent = nullptr);

    // The settings as the window holds them (after a successful check: as stored).
    PrintSettings settings() const;
    // Checks and stores; false (nothing stored) when a value is refused.
    bool confirm();

private:
    void load();
    void styleChanged();
    void paperChanged();

    SettingsKind m_kind;
    QString m_key;
    QSpinBox* m_top;
    QSpinBox* m_left;
    QLineEdit* m_scaleX;
    QLineEdit* m_scaleY;
    QLineEdit* m_rows;
    QLineEdit* m_docs;
    QLabel* m_docsLabel;
    QComboBox* m_paper;
    QLineEdit* m_width;
    QLineEdit* m_length;
    QRadioButton* m_all;
    QRadioButton* m_range;
    QLineEdit* m_rangeEdit;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QComboBox* m_style;
    QCheckBox* m_serial;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace printmod
