#pragma once

#include <QDate>
#include <QString>

#include <functional>

#include "common/money.h"

namespace common {
class DataSet;
}

namespace client {

// The identified card of a counter window: one row of V_card_gl, taken when the card was
// identified. Lines, reservations and checks use these values, never what the card-number field
// holds later.
struct CardContext {
    QString bh;             // card number
    QString mch;            // member name
    QString type;           // card type name
    common::Money ye;       // stored-value balance
    common::Money dzye;     // wallet balance
    common::Money jf;       // points
    QString xxbh;           // member number
    QString hyzjm;          // member mnemonic
    QString cardzjm;        // card mnemonic
    QString jsr;            // the card's introducer
    common::Money zhl = 1;  // card type's discount rate
    bool dzhflag = true;    // the card type's discount applies
    common::Money maxje;    // daily sales limit, 0 = none
    bool zwflag = false;    // verified by fingerprint
    QString endrq;          // end date, empty = no end
    QString dqrq;           // the server's current date
    QString state;

    bool identified() const { return !bh.isEmpty(); }
};

// The card context of the current row of a V_card_gl query (or of the card lookup's rows).
CardContext CardContextFromRow(const common::DataSet& row);

// Why a card may not be used at the counter.
enum class CardRefusal { None, Expired, NotEnabled };
// Checks in this order: an end date before the server's current date ("卡已到期！"; the card is
// usable through its whole end date, and an empty end date never expires), then the state,
// which must be "启用". Dates are compared by their day.
CardRefusal CheckCard(const CardContext& card);
// The message of a refusal (empty for None).
QString CardRefusalText(CardRefusal refusal);

// "取消指纹验证" of a counter window: the user must hold that right ("你无权取消指纹验证"), exist
// ("输入用户编号不存在") and give their password ("密码不对！"). Empty when it may be cancelled.
// Reads the server; failing: the message of OpenQuery, abandon.
QString FingerprintCancelRefusal(const QString& user, const QString& password);

// The message when a typed card number names no card.
QString UnknownCardText(const QString& number);

// The timing of typed card numbers when manual entry is forbidden (parameter 3): a card reader
// that types into the field finishes within kLimitMs from its first key to Enter; a person does
// not. The clock is injectable (milliseconds, monotonic).
class ManualEntryTimer {
public:
    static constexpr qint64 kLimitMs = 600;
    using Clock = std::function<qint64()>;

    explicit ManualEntryTimer(Clock clock = {});

    // A key typed into the card field: the first one after the timer was cleared starts it.
    void keyTyped();
    // Enter in the card field: true (and the timer cleared) when the field is not empty and at
    // most kLimitMs passed since the first key. A refused entry clears the timer as well, so the
    // next swipe is timed from its own first key.
    bool acceptEnter(bool fieldEmpty);
    void clear();
    bool started() const { return m_started; }

private:
    Clock m_clock;
    qint64 m_start = 0;
    bool m_started = false;
};

}  // namespace client
