#pragma once

class QDialog;
class QWidget;

namespace client {

// The settings windows as the main window opens them: created as children of `parent`, loaded
// and ready for exec(); the caller runs them modally and deletes them (window registry factories).
// "系统设置": the system settings window; "修改密码": the operator's own password.
QDialog* CreateSettingsWindow(QWidget* parent);
QDialog* CreatePasswordWindow(QWidget* parent);

}  // namespace client
