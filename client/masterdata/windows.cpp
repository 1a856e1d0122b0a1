#include "client/masterdata/windows.h"

#include "client/masterdata/tform_xgmm.h"
#include "client/masterdata/tfrm_xtszh.h"
#include "common/dialogs.h"

namespace client {

QDialog* CreateSettingsWindow(QWidget* parent)
{
    auto* window = new TFrm_xtszh(parent);
    // A failed first read has shown its message: the window does not open, so no page is shown
    // without its permission and no save can write defaults over the stored parameters.
    if (!common::Guarded([window] { window->load(); })) {
        delete window;
        return nullptr;
    }
    return window;
}

QDialog* CreatePasswordWindow(QWidget* parent)
{
    auto* window = new TForm_xgmm(parent);
    return window;
}

}  // namespace client
