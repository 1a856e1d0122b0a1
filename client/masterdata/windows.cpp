#include "client/masterdata/windows.h"

#include "client/masterdata/tform_xgmm.h"
#include "client/masterdata/tfrm_xtszh.h"
#include "common/dialogs.h"

namespace client {

QDialog* CreateSettingsWindow(QWidget* parent)
{
    auto* window = new TFrm_xtszh(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    common::Guarded([window] { window->load(); });
    return window;
}

QDialog* CreatePasswordWindow(QWidget* parent)
{
    auto* window = new TForm_xgmm(parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace client
