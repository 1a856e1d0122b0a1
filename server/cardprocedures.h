#pragma once

#include <QString>

#include "server/commandtext.h"

namespace server {

class Database;

// The card services. Each runs inside the caller's BEGIN IMMEDIATE transaction and refuses
// ("0", nothing written) when a check fails; docs/cards.md says what each does and
// docs/ledger.md how the balances they move follow from their rows.

// p_card_bf old, new, rq, czy, czymch
//
// Reissue: a new card `new` for the member of card `old` ("启用" or "挂失", not on leave), with
// its type, password, validity, limits and remark; the old card's stored value, wallet, points
// and accumulated points move to it (one t_card_bf row), its limited-count uses and limited-time
// entitlements are carried over ("补卡转入" lines), its wallet goods apply to it, and cards naming
// the old card as their referrer name the new one. The old card keeps its history, holds
// nothing and is cancelled ("注销"). Refused for a new number that exists, is empty or too long,
// and while sale lines of the old card are pending. Answers "1".
QString p_card_bf(Database& db, const ExecCall& call);

// p_card_gh old member, card, new member, rq, czy, czymch
//
// Transfer: card (in use) passes from `old member` (as the register showed it) to an existing
// `new member`; its name and mnemonics follow the new member. Answers the new member's name.
QString p_card_gh(Database& db, const ExecCall& call);

// p_card_ys kind, card flag, count flag, time flag, days, card, member
//
// Leave (kind 1) or extension (kind 2) by 1 to 36500 days: moves later the end date of the card
// (card flag; the card must have one), of its limited-count packages (count flag; those with an
// end date) and of its limited-time entitlements (time flag). Leave only from "启用": the card
// becomes "请假" with qjflag 1 and remembers its state (qjstate). Neither for a card on leave or
// cancelled, nor when the card's member is no longer `member`. Answers "1".
QString p_card_ys(Database& db, const ExecCall& call);

// p_cl_qj card
//
// End of leave: the card on leave gets back the state it had before (qjstate, "启用" when none)
// and its leave flag is cleared. Answers "1".
QString p_cl_qj(Database& db, const ExecCall& call);

// p_card_pl prefix, suffix, start, end, skip, tail, amount, type, salesperson, active, payment
//           method, received, branch, czy
//
// Batch issue: one card per number of the numbering (common/cardnumbers.h), all or none, each
// with the preset stored value `amount` (its opening balance), the type, salesperson, branch and
// operator, batch flag 1, the password of parameter 48 (the digest of "730264"), state "启用"
// when `active` is 1 (then the payment method "现金" or "银行刷卡" and the amount received) or
// "停用" (received 0). Refused when a number exists, the type does not, or an amount is not whole
// cents within bounds. Answers the count of cards issued.
QString p_card_pl(Database& db, const ExecCall& call);

// p_card_qxj card, amount, czy, gsbh
//
// Cash withdrawal by the administrator: one T_Card_qxj row with the card's member, which lowers
// the stored value in this transaction (server/db/110_card_services.sql); refused unless the
// amount is whole cents above 0 and within the balance of a card in use. Answers the row's id.
QString p_card_qxj(Database& db, const ExecCall& call);

}  // namespace server
