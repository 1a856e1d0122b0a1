#pragma once

#include "client/core/catalogueeditor.h"

class QLineEdit;

namespace client {

// The gift goods editor (gifts kept apart from the stock ledger): code, name, points needed.
class TForm_dhsp : public CatalogueEditor {
    Q_OBJECT
public:
    explicit TForm_dhsp(QWidget* parent = nullptr);

protected:
    void checkBeforeValidate() override;
    void resetDefaults() override;

private:
    QLineEdit* m_bh;
    QLineEdit* m_mch;
    QLineEdit* m_jf;
    QLineEdit* m_zjm;
};

}  // namespace client
