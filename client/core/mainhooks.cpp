/*
 * Keeps one list of main-window creation hooks: AddCreationHook appends a hook, and
 * RunCreationHooks calls each one in order through common::Guarded.
 */
#include "client/core/mainhooks.h"

#include <QList>

#include "common/dialogs.h"

namespace client {
namespace {

QList<MainWindowHook>& hooks()
{
    static QList<MainWindowHook> list;
    return list;
}

}  // namespace

bool AddCreationHook(MainWindowHook hook)
{
    hooks().append(std::move(hook));
    return true;
}

void ClearCreationHooks()
{
    hooks().clear();
}

void RunCreationHooks(Tfrm_main& window)
{
    // The loop runs over a copy, so a hook that adds or clears hooks cannot change the list being
    // run.
    const QList<MainWindowHook> copy = hooks();
    for (const MainWindowHook& hook : copy) common::Guarded([&] { hook(window); });
}

}  // namespace client
