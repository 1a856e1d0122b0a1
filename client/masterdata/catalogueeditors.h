#pragma once

#include "client/core/catalogueeditor.h"

class QComboBox;
class QLineEdit;

namespace client {

// Goods category: code and name.
class TForm_splb : public CatalogueEditor {
    Q_OBJECT
public:
    explicit TForm_splb(QWidget* parent = nullptr);
};

// Member card type: name, discount rate (0 < rate ≤ 1), points needed, points rule, commission.
class TForm_card : public CatalogueEditor {
    Q_OBJECT
public:
    explicit TForm_card(QWidget* parent = nullptr);

protected:
    void checkBeforeValidate() override;
    void resetDefaults() override;

private:
    QLineEdit* m_zhl;
    QLineEdit* m_jf;
    QLineEdit* m_jfje;
    QLineEdit* m_tch;
};

// Branch: code and name.
class TForm_gs : public CatalogueEditor {
    Q_OBJECT
public:
    explicit TForm_gs(QWidget* parent = nullptr);
};

// Department: code, name and the branch it belongs to.
class TForm_dep : public CatalogueEditor {
    Q_OBJECT
public:
    explicit TForm_dep(QWidget* parent = nullptr);

protected:
    void afterFill() override;

private:
    QComboBox* m_branch;
};

// The card type discount check, without widgets: empty passes (the required check follows).
QString DiscountRateProblem(const QString& text);

}  // namespace client
