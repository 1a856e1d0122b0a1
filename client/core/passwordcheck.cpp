/*
 * Asks server procedures whether a typed password is right. Each public function builds one exec
 * call with quoted arguments, and answersYes reads the single "result" column of the answer.
 */
#include "client/core/passwordcheck.h"

#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/quoting.h"

namespace client {
namespace {

// A password procedure's answer: "1" right, "0" wrong.
bool answersYes(const QString& call)
{
    common::DataSet answer;
    OpenQuery(call, answer);
    // An empty answer counts as no. The result is trimmed, so a padded "1 " still counts as yes.
    return !answer.isEmpty() && answer.text(u"result").trimmed() == QLatin1String("1");
}

}  // namespace

bool OperatorPasswordMatches(const QString& code, const QString& typed, bool required)
{
    return answersYes(QStringLiteral("exec p_czy_mm %1,%2,%3")
                          .arg(common::QuoteSql(code.trimmed()), common::QuoteSql(typed),
                               required ? QStringLiteral("1") : QStringLiteral("0")));
}

bool CardPasswordMatches(const QString& number, const QString& typed)
{
    return answersYes(QStringLiteral("exec p_card_mm %1,%2").arg(common::QuoteSql(number), common::QuoteSql(typed)));
}

bool CardHasPassword(const QString& number)
{
    // An empty password is tried: if it is accepted, the card asks for none. A card that does not
    // exist never matches, so it is reported as having a password.
    return !CardPasswordMatches(number, QString());
}

bool ChangeOwnPassword(const QString& oldTyped, const QString& newTyped)
{
    return answersYes(QStringLiteral("exec p_czy_xgmm %1,%2").arg(common::QuoteSql(oldTyped), common::QuoteSql(newTyped)));
}

}  // namespace client
