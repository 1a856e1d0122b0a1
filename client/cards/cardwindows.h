#pragma once

class QDialog;
class QString;
class QWidget;

namespace client {

// The card register as the main window opens it ("会  员  卡", also the Delete key).
QDialog* CreateCardRegisterWindow(QWidget* parent);
// The member editor's "发卡": the card editor issuing cards to the member just saved (mode 7),
// run modally.
void IssueCardForMember(QWidget* parent, const QString& memberCode);
// Registers the card service dialogs under the names the card register opens them by
// (windownames::kCardLoss ...); each serves the register's current card.
void RegisterCardServiceWindows();

}  // namespace client
