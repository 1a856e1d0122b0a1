#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace client {

// Templates of members' fingers: merging, comparing and storing them in t_hand.

// The most templates a member keeps.
inline constexpr int kMaxTemplates = 5;

// The comparison level of this computer: the local setting "FpLevel" (1 loosest .. 5 strictest),
// 3 when unset or out of range.
int FingerprintLevel();

// The enrolment template merged from exactly these three impressions; empty when there are not
// three or they do not make one finger.
QByteArray MergeImpressions(const QList<QByteArray>& impressions);

// Whether `live` matches one of `stored` at `level`; the first match ends the comparison.
bool MatchesAny(const QByteArray& live, const QStringList& stored, int level);

// The stored templates of a member. Failing: the message of OpenQuery, abandon.
QStringList MemberTemplates(const QString& member);
// Whether the member has a stored template. Failing as above.
bool MemberHasTemplate(const QString& member);

// "exec p_save_zw 'member','template',replace": the server stores the template for the member,
// first removing the member's earlier ones when `replace` is set, all in one transaction, and
// refuses a sixth template, an unknown member or a text that is no template.
QString SaveTemplateSql(const QString& member, const QByteArray& templ, bool replace);
// Runs it: true when stored. Failing to reach the server: the message of OpenQuery, abandon.
bool SaveTemplate(const QString& member, const QByteArray& templ, bool replace);

}  // namespace client
