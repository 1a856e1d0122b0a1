/*
 * Carries out a refusal in order: message first, then focus, then the abandon that ends the
 * action.
 */
#include "client/core/refusal.h"

#include <QWidget>

#include "common/dialogs.h"

namespace client {

void Refuse(QWidget* window, const Refusal& refusal)
{
    common::Dialogs::message(refusal.message);
    // An empty or unknown field name leaves the focus where it was.
    if (QWidget* field = refusal.field.isEmpty() ? nullptr : window->findChild<QWidget*>(refusal.field))
        field->setFocus();
    common::Abandon();
}

}  // namespace client
