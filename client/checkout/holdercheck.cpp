/*
 * Chooses how a card holder must prove who they are and runs that check: ChooseHolderCheck decides
 * from the fingerprint flag, the stored template and the card password, and RunHolderCheck shows
 * the matching modal window through the caller's runner.
 */
#include "client/checkout/holdercheck.h"

#include <QDialog>

#include "client/cards/tform_card_kl.h"
#include "client/core/inputhelpers.h"
#include "client/fingerprint/fingertemplates.h"
#include "client/fingerprint/tform_yzhcjzw.h"

namespace client {

HolderCheck ChooseHolderCheck(bool fingerprint, const QString& member, const QString& card)
{
    // Fingerprint is used only once a template exists; before that a card password stands in, even
    // for fingerprint members.
    if (fingerprint && MemberHasTemplate(member)) return HolderCheck::Fingerprint;
    if (CardHasPassword(card)) return HolderCheck::CardPassword;
    // Reached only without a card password: a fingerprint member is refused (NoTemplate), anyone
    // else passes unchecked (None).
    return fingerprint ? HolderCheck::NoTemplate : HolderCheck::None;
}

QString NoTemplateText()
{
    return QStringLiteral("该会员要求指纹验证，但还没有采集指纹，请先在会员档案中采集指纹");
}

HolderCheckResult RunHolderCheck(bool fingerprint, const QString& member, const QString& card, QWidget* parent,
                                 const HolderModalRunner& runModal)
{
    HolderCheckResult r;
    r.check = ChooseHolderCheck(fingerprint, member, card);
    switch (r.check) {
        case HolderCheck::None:
            r.verified = true;
            break;
        // verified stays false, so the holder counts as not verified after the box.
        case HolderCheck::NoTemplate:
            InfoBox(NoTemplateText());
            break;
        case HolderCheck::Fingerprint: {
            TForm_yzhcjzw check(member, parent);
            r.verified = runModal(check) == QDialog::Accepted;
            break;
        }
        case HolderCheck::CardPassword: {
            TForm_card_kl check(card, parent);
            r.verified = runModal(check) == QDialog::Accepted;
            break;
        }
    }
    return r;
}

}  // namespace client
