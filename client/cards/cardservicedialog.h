#pragma once

#include <QString>

#include "client/core/okcanceldialog.h"

class QGridLayout;
class QLineEdit;

namespace client {

// The frame of the card service dialogs: captioned fields in a grid over "确定(F2)" and
// "取消(Esc)", Enter moving to the next field, every text field refusing the single quote. A
// dialog that did its work closes accepted and says so with done().
class CardServiceDialog : public OkCancelDialog {
    Q_OBJECT
public:
    explicit CardServiceDialog(const QString& objectName, const QString& caption, QWidget* parent = nullptr);

    // True once the service was done (the dialog then closed accepted).
    bool succeeded() const { return m_succeeded; }

protected:
    enum class FieldKind { Text, Password, ReadOnly };
    // A text field `name` ("bh_Edit") under the caption, on the next row.
    QLineEdit* addField(const QString& name, const QString& caption, FieldKind kind = FieldKind::Text);
    // Any widget under a caption (an empty caption spans the row).
    void addRow(const QString& caption, QWidget* widget);
    // Puts the buttons under the fields; call once all rows are added.
    void finishLayout();
    // Closes accepted as done.
    void succeed();

private:
    QGridLayout* m_grid;
    bool m_succeeded = false;
};

}  // namespace client
