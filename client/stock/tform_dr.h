#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace client {

class TForm_stockdoc;

// "导入": lines of a stock document from a spreadsheet file (.xls or .xlsx): from row 2 while
// column 1 holds a goods code, column 2 the price and column 3 the quantity. "重新导入数据"
// removes the document's lines first (their work rows too).
class TForm_dr : public QDialog {
    Q_OBJECT
public:
    explicit TForm_dr(TForm_stockdoc* document);

    QLineEdit* fileEdit() const { return m_file; }
    QCheckBox* againBox() const { return m_again; }
    // "确  定[&Y]".
    void confirm();

private:
    TForm_stockdoc* m_document;
    QLineEdit* m_file;
    QCheckBox* m_again;
};

}  // namespace client
