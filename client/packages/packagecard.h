#pragma once

#include <QString>

namespace client {

// The card a package purchase window is opened for, as the card register and the card editor
// hand it over: card number, member number, card and member mnemonics, stored value shown.
struct PackageCard {
    QString bh, xxbh, cardzjm, hyzjm, ye;
};

}  // namespace client
