#pragma once

#include <QDialog>

#include "client/core/formbinding.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace common {
class DataSet;
}

namespace client {

// The base of the small editors that list windows open for one catalogue record: the fields
// live in `form()`, named after their columns; "保存(F2)" runs the usual save, "取消(Esc)" closes.
class CatalogueEditor : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        QString table;
        BindProfile profile = BindProfile::Plain;
        QString codeColumn = QStringLiteral("bh");
        QString duplicateMessage;  // shown when the code is taken
        QString addCaption;        // window caption when adding (empty: unchanged)
        QString editCaption;       // window caption when editing
    };

    CatalogueEditor(const Setup& setup, QWidget* parent = nullptr);

    // The list the editor was opened from, and whether it adds (1) or edits (2).
    void open(common::DataSet* list, const EditContext& context);
    const EditContext& context() const { return m_context; }

    QWidget* form() const { return m_form; }
    QLineEdit* codeField() const;

    // Validate; when the code changed, refuse a taken one; insert (new) or update by the previous
    // code (edit); write the fields into the list; then clear for the next record (new) or close.
    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    common::DataSet* list() const { return m_list; }
    QPushButton* saveButton() const { return m_save; }
    // Checks of a particular editor that come before the table's own (abandon to refuse).
    virtual void checkBeforeValidate() {}
    // Fields back to their defaults after a record was added.
    virtual void resetDefaults() {}
    // After the fields were filled from the list's row (edit mode).
    virtual void afterFill() {}
    // Checks after the code's duplicate check, just before writing (abandon to refuse).
    virtual void checkBeforeWrite() {}
    // After the record was written and the list row refreshed.
    virtual void afterWrite() {}
    // The field that takes the focus when the form is cleared for the next record.
    virtual QWidget* nextRecordField() const;

private:
    Setup m_setup;
    EditContext m_context;
    common::DataSet* m_list = nullptr;
    QWidget* m_form;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

}  // namespace client
