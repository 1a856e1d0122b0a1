#pragma once

class QDialog;
class QString;
class QWidget;

namespace client {

// The member windows as the main window opens them (menu captions "会员档案",
// "会员重要节日表", "员工重要节日表"). Each returns a new window, not yet shown.
QDialog* CreateMemberListWindow(QWidget* parent);
QDialog* CreateMemberDatesWindow(QWidget* parent);
QDialog* CreateStaffDatesWindow(QWidget* parent);

// The member editor in view mode for the member `code` (the checkout windows' "调档案信息"),
// and the photo viewer showing that member's photo.
QDialog* CreateMemberViewWindow(QWidget* parent, const QString& code);
QDialog* CreateMemberPhotoWindow(QWidget* parent, const QString& code);

// At the main window's first activation: when the local setting "rshtxbs" is "True", opens the
// members' important dates (deleted on close) and returns it; otherwise null.
QDialog* ShowMemberDatesAtStart(QWidget* parent);

}  // namespace client
