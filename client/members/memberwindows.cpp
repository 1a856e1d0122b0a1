/*
 * Factories that create the member and staff windows for the main window; only the start-up one
 * shows its window itself.
 */
#include "client/members/memberwindows.h"

#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/members/tform_b_rqtx.h"
#include "client/members/tform_b_yg_rqtx.h"
#include "client/members/tform_hygl.h"
#include "client/members/tform_hyxx.h"
#include "client/members/tfrm_photop.h"
#include "common/dialogs.h"

namespace client {

QDialog* CreateMemberListWindow(QWidget* parent)
{
    return new TForm_hyxx(parent);
}
QDialog* CreateMemberDatesWindow(QWidget* parent)
{
    return new TForm_b_rqtx(parent);
}
QDialog* CreateStaffDatesWindow(QWidget* parent)
{
    return new TForm_b_yg_rqtx(parent);
}

QDialog* CreateMemberViewWindow(QWidget* parent, const QString& code)
{
    return new TForm_hygl(3, nullptr, parent, code);
}

QDialog* CreateMemberPhotoWindow(QWidget* parent, const QString& code)
{
    auto* window = new Tfrm_photop(parent);
    // A failure in showMember is reported by Guarded, and the window is returned all the same.
    common::Guarded([&] { window->showMember(code); });
    return window;
}

QDialog* ShowMemberDatesAtStart(QWidget* parent)
{
    // Any stored value other than exactly "True" opens nothing.
    if (ReadLocal(QString::fromLatin1(localkeys::kRshtxbs)) != QLatin1String("True")) return nullptr;
    auto* window = new TForm_b_rqtx(parent);
    // Shown modeless, the window frees itself when closed, since no caller runs and deletes it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

}  // namespace client
