/*
 * Wraps the template library and the t_hand queries for the enrolment and verification windows:
 * the comparison level comes from a local setting, three impression texts merge into one template,
 * a live template is compared against the stored texts, and saves go through the p_save_zw
 * procedure. Member numbers are trimmed and quoted before entering any statement.
 */
#include "client/fingerprint/fingertemplates.h"

#include "client/fingerprint/fingerkeys.h"
#include "client/core/remotecommands.h"
#include "common/dataset.h"
#include "common/localsettings.h"
#include "common/quoting.h"
#include "fpalgo/fpalgo.h"

namespace client {

namespace {
constexpr int kDefaultLevel = 3;
// Template texts are 342 characters; the buffers of the library hold up to 511 and a zero.
constexpr int kTextBuffer = 512;
}  // namespace

int FingerprintLevel()
{
    bool ok = false;
    // A missing or non-numeric setting fails toInt, so ok is false; " 4 " gives 4, while "0" or
    // "7" are out of range and give 3.
    const int level = common::ReadLocal(QString::fromLatin1(localkeys::kFpLevel)).trimmed().toInt(&ok);
    return ok && level >= 1 && level <= 5 ? level : kDefaultLevel;
}

QByteArray MergeImpressions(const QList<QByteArray>& impressions)
{
    if (impressions.size() != 3) return {};
    char merged[kTextBuffer] = {};
    // The library reads the three zero-terminated texts and writes the merged one into the zeroed
    // buffer; a return of 0 means no template.
    if (vqTemplateMerge3(impressions[0].constData(), impressions[1].constData(), impressions[2].constData(), merged) ==
        0)
        return {};
    return QByteArray(merged);
}

bool MatchesAny(const QByteArray& live, const QStringList& stored, int level)
{
    if (live.isEmpty()) return false;
    for (const QString& text : stored) {
        // Stored texts are cut to 511 characters so each fits the library's buffer with its
        // terminating zero.
        const QByteArray t = text.trimmed().toLatin1().left(kTextBuffer - 1);
        // A positive score counts as a match; an empty list gives false without calling the
        // library.
        if (vqCompare(live.constData(), t.constData(), level) > 0) return true;
    }
    return false;
}

QStringList MemberTemplates(const QString& member)
{
    common::DataSet rows;
    OpenQuery(QStringLiteral("select zw from t_hand where bh=") + common::QuoteSql(member.trimmed()), rows);
    QStringList templates;
    // One entry per row of the member, in the order the server returns them.
    for (rows.first(); !rows.eof(); rows.next()) templates.append(rows.text(u"zw"));
    return templates;
}

bool MemberHasTemplate(const QString& member)
{
    common::DataSet rows;
    OpenQuery(QStringLiteral("select count(*) as jl from t_hand where bh=") + common::QuoteSql(member.trimmed()), rows);
    // The count comes back as a single row; it is read through money() and compared with zero.
    return !rows.money(u"jl").isZero();
}

QString SaveTemplateSql(const QString& member, const QByteArray& templ, bool replace)
{
    // The replace flag travels as the literal 1 or 0; for member " 12 " with replace the text
    // starts "exec p_save_zw" followed by the quoted 12, the quoted template and 1.
    return QStringLiteral("exec p_save_zw %1,%2,%3")
        .arg(common::QuoteSql(member.trimmed()), common::QuoteSql(QString::fromLatin1(templ.trimmed())),
             replace ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SaveTemplate(const QString& member, const QByteArray& templ, bool replace)
{
    common::DataSet answer;
    OpenQuery(SaveTemplateSql(member, templ, replace), answer);
    // A save counts only when the procedure returns a row whose result is not the text 0.
    return !answer.isEmpty() && answer.text(u"result").trimmed() != QLatin1String("0");
}

}  // namespace client
