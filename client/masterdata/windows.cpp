#include "client/masterdata/windows.h"

#include "client/masterdata/tform_xgmm.h"
#include "client/masterdata/tfrm_xtszh.h"
#include "common/dialogs.h"

namespace client {

QDialog* CreateSettingsWindow(QWidget* parent)
{
    auto* window = new TFrm_xtszh(parent);
    common::Guarded([window] { window->load(); });
    return window;
}

QDialog* CreatePasswordWindow(QWidget* parent)
{
    auto* window = new TForm_xgmm(parent);
    return window;
}

}  // namespace client
