#include "client/cards/cardwindows.h"

#include "client/cards/tform_card_edit.h"
#include "client/cards/tform_card_gl.h"

namespace client {

QDialog* CreateCardRegisterWindow(QWidget* parent)
{
    return new TForm_card_gl(parent);
}

void IssueCardForMember(QWidget* parent, const QString& memberCode)
{
    TForm_card_edit editor(7, nullptr, parent, memberCode);
    editor.exec();
}

}  // namespace client
