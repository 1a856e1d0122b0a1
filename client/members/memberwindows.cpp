#include "client/members/memberwindows.h"

#include "client/core/localkeys.h"
#include "client/core/localsettings.h"
#include "client/members/tform_b_rqtx.h"
#include "client/members/tform_b_yg_rqtx.h"
#include "client/members/tform_hyxx.h"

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

QDialog* ShowMemberDatesAtStart(QWidget* parent)
{
    if (ReadLocal(QString::fromLatin1(localkeys::kRshtxbs)) != QLatin1String("True")) return nullptr;
    auto* window = new TForm_b_rqtx(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

}  // namespace client
