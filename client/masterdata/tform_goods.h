#pragma once

#include "client/core/catalogueeditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace client {

// The goods editor: code, name, category, unit, prices, lowest discount, mnemonic, barcode,
// stock and self-made barcode marks, exchange points (shown only while gifts are ordinary goods)
// and the commission as an amount or a rate.
class TForm_goods : public CatalogueEditor {
    Q_OBJECT
public:
    // `pointsShown`: gift goods take part in the stock ledger, so goods carry exchange points.
    explicit TForm_goods(bool pointsShown, QWidget* parent = nullptr);

    QLineEdit* field(const QString& name) const;
    QRadioButton* rateButton() const { return m_rate; }
    QRadioButton* amountButton() const { return m_amount; }
    bool detailsShown() const;
    void toggleDetails();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void checkBeforeValidate() override;
    void checkBeforeWrite() override;
    void afterWrite() override;
    void resetDefaults() override;
    void afterFill() override;
    QWidget* nextRecordField() const override;

private:
    void refuse(QLineEdit* field, const QString& message);
    // A number field: empty becomes "0" when `emptyIsZero`; a non-number is refused; the text is
    // replaced by its canonical form.
    void requireNumber(QLineEdit* field, const QString& caption);

    bool m_pointsShown;
    QString m_openingBarcode;
    QLineEdit* m_bh;
    QLineEdit* m_mch;
    QComboBox* m_lbbh;
    QComboBox* m_dw;
    QLineEdit* m_dj;
    QLineEdit* m_jj;
    QLineEdit* m_zhl;
    QLineEdit* m_zjm;
    QLineEdit* m_tm;
    QCheckBox* m_flag;
    QCheckBox* m_tmflag;
    QLineEdit* m_jf;
    QLineEdit* m_tch;
    QLineEdit* m_tchflag;
    QRadioButton* m_amount;
    QRadioButton* m_rate;
    QLabel* m_details;
};

// The checks of the goods editor's numbers, without widgets; empty when the text passes.
// Lowest discount: "最低打折不能为空！", a non-number, below 0 or "最低打折不能大于1！".
QString LowestDiscountProblem(const QString& text);
// Commission (an empty text counts as 0): a non-number, below 0, or as a rate above 1
// "提成比率不能大于1！".
QString CommissionProblem(const QString& text, bool asRate);

// Trimmed code followed by the mnemonic code of the trimmed name.
QString GoodsMnemonic(const QString& code, const QString& name);

}  // namespace client
