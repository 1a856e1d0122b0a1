#pragma once

#include <QDialog>

#include "client/core/formbinding.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace client {

// The staff editor ("编辑人员"): one staff member and, for an operator, the permission tree.
// The stored password digest is never shown: the password field starts empty and masked, and
// an edit that leaves it empty keeps the digest.
class TForm_ren : public QDialog {
    Q_OBJECT
public:
    explicit TForm_ren(QWidget* parent = nullptr);

    // Adds (mode 1) or edits the current row of `list` (mode 2; previousCode = its code).
    // Reads the branch and department lists, and for an edit the operator's permissions.
    void open(common::DataSet* list, const EditContext& context);

    // Checks, then writes the staff row, its password and its permissions in one command.
    // Abandons on a refusal or a failing command.
    void save();

    QWidget* form() const { return m_form; }
    QTreeWidget* permissionTree() const { return m_tree; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* operatorBox() const { return m_operator; }
    QCheckBox* allBox() const { return m_all; }
    template <typename T>
    T* field(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Leaving a date field with a text that is neither empty nor a date keeps the focus there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadDepartments(const QString& branchCode);
    // With "阴历" ticked and a date entered: the lunar month, day and joined names of `column`.
    void setLunarNames(const QString& column);
    void operatorToggled(bool on);

    common::DataSet* m_list = nullptr;
    EditContext m_context;
    QWidget* m_form;
    QLineEdit* m_password;
    QCheckBox* m_operator;
    QCheckBox* m_all;
    QTreeWidget* m_tree;
    QComboBox* m_branch;
    QComboBox* m_department;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

}  // namespace client
