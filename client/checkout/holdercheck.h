#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace client {

// How the holder of an identified card proves who they are at a counter, when verification is
// required (parameter 18 at checkout and in the quick channel, 19 at the gift exchange).
enum class HolderCheck {
    None,          // nothing to check: no fingerprint asked and no card password
    Fingerprint,   // the member's stored fingerprint (the member record asks for it)
    CardPassword,  // the card password
    NoTemplate,    // fingerprint asked, none stored yet and no card password: refused
};

// A member whose record asks for fingerprint checks is checked by fingerprint once a template
// is stored; until then by the card password when the card has one, and refused otherwise
// rather than passed unchecked. Other holders give the card password when the card has one.
// Reads the server; failing: the message of OpenQuery, abandon.
HolderCheck ChooseHolderCheck(bool fingerprint, const QString& member, const QString& card);

// Why a holder who must be checked by fingerprint cannot be.
QString NoTemplateText();

struct HolderCheckResult {
    HolderCheck check = HolderCheck::None;
    bool verified = false;
};

// Chooses the check and runs it: the fingerprint window or the card password window through
// `runModal` (answering the dialog's result), the refusal as an information box.
using HolderModalRunner = std::function<int(QDialog&)>;
HolderCheckResult RunHolderCheck(bool fingerprint, const QString& member, const QString& card, QWidget* parent,
                                 const HolderModalRunner& runModal);

}  // namespace client
