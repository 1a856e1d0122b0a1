/*
 * Turns a card row into a CardContext and decides whether the card may be used at the counter,
 * with the message for each refusal. ManualEntryTimer times a typed card number from its first key
 * to Enter, using an injected clock or a default monotonic one. FingerprintCancelRefusal checks,
 * in that order and against the server, an operator's right, that the operator exists, and their
 * password.
 */
#include "client/checkout/cardidentity.h"

#include <QElapsedTimer>

#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "client/core/passwordcheck.h"
#include "common/quoting.h"

namespace client {

namespace {

// The day of a stored date or date-time text ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss").
QDate DayOf(const QString& text)
{
    // Only the first ten characters, the day part, are read. A text that does not parse gives an
    // invalid QDate, which CheckCard treats as no expiry.
    return QDate::fromString(text.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

bool Flag(const common::DataSet& row, QStringView name)
{
    // A boolean value is used as it is. Otherwise the flag is true when the value is non-zero as
    // money or reads "true" in any case; for example 1 or "TRUE" give true, while 0 gives false.
    const QVariant v = row.value(name);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return !row.money(name).isZero() || v.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

CardContext CardContextFromRow(const common::DataSet& row)
{
    CardContext c;
    c.bh = row.text(u"bh").trimmed();
    c.mch = row.text(u"mch");
    c.type = row.text(u"type");
    c.ye = row.money(u"ye");
    c.dzye = row.money(u"dzye");
    c.jf = row.money(u"jf");
    c.xxbh = row.text(u"xxbh");
    c.hyzjm = row.text(u"hyzjm");
    c.cardzjm = row.text(u"cardzjm");
    c.jsr = row.text(u"jsr");
    // A null rate becomes 1; a stored 0 stays 0.
    c.zhl = row.isNull(u"zhl") ? common::Money(1) : row.money(u"zhl");
    c.dzhflag = Flag(row, u"dzhflag");
    c.maxje = row.money(u"maxje");
    c.zwflag = Flag(row, u"zwflag");
    c.endrq = row.text(u"endrq").trimmed();
    c.dqrq = row.text(u"dqrq").trimmed();
    c.state = row.text(u"state").trimmed();
    return c;
}

CardRefusal CheckCard(const CardContext& card)
{
    if (!card.endrq.isEmpty()) {
        const QDate end = DayOf(card.endrq);
        const QDate now = DayOf(card.dqrq);
        // Both days must parse; an end day equal to the current day still passes.
        if (end.isValid() && now.isValid() && end < now) return CardRefusal::Expired;
    }
    // The text is compared exactly, after the trim done in CardContextFromRow.
    if (card.state != QStringLiteral("启用")) return CardRefusal::NotEnabled;
    return CardRefusal::None;
}

QString CardRefusalText(CardRefusal refusal)
{
    switch (refusal) {
        case CardRefusal::None:
            return {};
        case CardRefusal::Expired:
            return QStringLiteral("卡已到期！");
        case CardRefusal::NotEnabled:
            return QStringLiteral("该会员卡没有正常启用，不能结帐！");
    }
    // Reached only for a value outside the enum's three.
    return {};
}

QString UnknownCardText(const QString& number)
{
    return QStringLiteral("没有会员卡号为：") + number;
}

ManualEntryTimer::ManualEntryTimer(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock) {
        // The default clock is one function-local QElapsedTimer, started on its first call and
        // shared by every timer that uses it.
        m_clock = [] {
            static QElapsedTimer timer = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return timer.elapsed();
        };
    }
}

void ManualEntryTimer::keyTyped()
{
    // Later keys do not move the start.
    if (m_started) return;
    m_start = m_clock();
    m_started = true;
}

bool ManualEntryTimer::acceptEnter(bool fieldEmpty)
{
    const qint64 now = m_clock();
    // Worked example: first key at 1000 ms and Enter at 1600 ms is accepted (600 ≤ 600); Enter at
    // 1601 ms is refused.
    const bool accepted = !fieldEmpty && m_started && now - m_start <= kLimitMs;
    // Cleared whether or not the entry was accepted.
    clear();
    return accepted;
}

void ManualEntryTimer::clear()
{
    m_started = false;
    m_start = 0;
}

QString FingerprintCancelRefusal(const QString& user, const QString& password)
{
    const QString code = common::QuoteSql(user.trimmed());
    common::DataSet rows;
    OpenQuery(QStringLiteral("select * from s_czy_qx where bh=%1 and mch='取消指纹验证'").arg(code), rows);
    // The right is checked before the user's existence, so a user without the right gets that
    // message even when the user does not exist.
    if (rows.isEmpty()) return QStringLiteral("你无权取消指纹验证");
    OpenQuery(QStringLiteral("select * from s_czy where bh=") + code, rows);
    if (rows.isEmpty()) return QStringLiteral("输入用户编号不存在");
    if (!OperatorPasswordMatches(user, password)) return QStringLiteral("密码不对！");
    return {};
}

}  // namespace client
