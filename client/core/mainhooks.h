#pragma once

#include <functional>

namespace client {

class Tfrm_main;

// Work that features add to the main window's creation, in the order added: the SMS service
// starts here with the window as the receiver of its messages. A hook runs guarded: an
// abandoned hook does not stop the window or the hooks after it.
using MainWindowHook = std::function<void(Tfrm_main& window)>;

// Always true, so a unit can register with `const bool kHooked = client::AddCreationHook(...);`.
bool AddCreationHook(MainWindowHook hook);
void ClearCreationHooks();  // tests
void RunCreationHooks(Tfrm_main& window);

}  // namespace client
