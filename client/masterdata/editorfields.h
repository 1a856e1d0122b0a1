#pragma once

#include <QString>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QWidget;

namespace client {

// Builds the rows of an editor's form: a label named "<column>_Label" and a field named
// `fieldName`, both direct children of `form`, so the binding finds them.
QFormLayout* EditorFormLayout(QWidget* form);
QLineEdit* AddEditorLine(QWidget* form, const QString& caption, const QString& fieldName);
QComboBox* AddEditorCombo(QWidget* form, const QString& caption, const QString& fieldName);

}  // namespace client
