/*
 * Runs the launcher's login against the remote connection, stopping at the first failing step with
 * a LoginResult whose message is shown to the operator. Server or connection errors come back as
 * Failed carrying the connection's lastError. Query answers are CBOR maps holding a "fields" array
 * of column descriptions and a "rows" array, which firstRowValue pairs by index. Session rows live
 * in FuWQDLMX, keyed by operator code and workstation mark.
 */
#include "launcher/loginprocedure.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>

#include "common/localsettings.h"
#include "common/quoting.h"
#include "common/remoteconnection.h"

namespace launcher {
namespace {

LoginResult result(LoginOutcome outcome, const QString& message)
{
    LoginResult r;
    r.outcome = outcome;
    r.message = message;
    return r;
}

QCborArray rowsOf(const QCborMap& answer)
{
    // A missing "rows" entry gives an empty array.
    return answer.value(QLatin1String("rows")).toArray();
}

// A value of the first row by field name.
QString firstRowValue(const QCborMap& answer, const char* name)
{
    // With no rows or no matching field this answers an empty string; integers come back as
    // decimal text.
    const QCborArray fields = answer.value(QLatin1String("fields")).toArray();
    const QCborArray row = rowsOf(answer).at(0).toArray();
    // Field names are matched without regard to case.
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields.at(i).toMap().value(QLatin1String("name")).toString().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            const QCborValue v = row.at(i);
            return v.isInteger() ? QString::number(v.toInteger()) : v.toString();
        }
    return {};
}

}  // namespace

QString SessionUserName(const QString& code)
{
    // For example "01-wang" gives "wang", "a-b-c" gives "b-c", and a code with no dash is kept
    // whole.
    const qsizetype dash = code.indexOf(QLatin1Char('-'));
    return dash < 0 ? code : code.mid(dash + 1);
}

LoginResult RunLogin(common::RemoteConnection& c, const LoginInput& in)
{
    // Both input checks run before anything is sent to the server.
    if (in.code.isEmpty()) return result(LoginOutcome::EmptyCode, QStringLiteral("请输入用户编号"));
    if (in.code.contains(QLatin1Char('\''))) return result(LoginOutcome::QuoteInCode, QString::fromUtf8(common::kQuoteRefusedText));
    const auto failed = [&] { return result(LoginOutcome::Failed, c.lastError()); };

    QString serverVersion;
    // The server's version must equal the client's text exactly.
    if (!c.getmaxcount(&serverVersion, nullptr)) return failed();
    if (serverVersion != in.clientVersion)
        return result(LoginOutcome::VersionMismatch, QStringLiteral("客户端和服务器版本不一致，请更新保持一致"));

    // The server checks the code and the password before this connection may read anything.
    switch (c.login(in.code, in.password)) {
    case common::LoginOutcome::Ok: break;
    case common::LoginOutcome::NoUser: return result(LoginOutcome::NoUser, QStringLiteral("用户编号不存在！"));
    case common::LoginOutcome::BadPassword: return result(LoginOutcome::WrongPassword, QStringLiteral("密码错误"));
    case common::LoginOutcome::Failed: return failed();
    }
    // Stale connections of this computer, now that the server knows who asks (never this one).
    c.sockDel(in.computerName);

    // Every value placed in the SQL text below goes through QuoteSql.
    const QString code = common::QuoteSql(in.code);
    const QString mark = common::QuoteSql(in.mark);
    QCborMap answer;
    // An earlier session of this operator on this computer was not closed properly.
    if (!c.open(QStringLiteral("my@sql@% select count(*) as jl from FuWQDLMX where YongHBM=%1 and bzh=%2").arg(code, mark), &answer))
        return failed();
    // The delete is only sent when the count is above zero.
    if (firstRowValue(answer, "jl").toLongLong() > 0 &&
        !c.execute(QStringLiteral("my@sql@%  delete  from FuWQDLMX where YongHBM=%1 and bzh=%2").arg(code, mark)))
        return failed();

    if (!c.open(QStringLiteral("my@sql@%  select * from FuWQDLMX where YongHBM=%1").arg(code), &answer)) return failed();
    // Any row still left for this code belongs to another workstation mark.
    if (!rowsOf(answer).isEmpty()) return result(LoginOutcome::LoggedInElsewhere, QStringLiteral("该用户已经登陆！"));

    if (!c.open(QStringLiteral("my@sql@% select * from s_czy where bh=%1").arg(code), &answer)) return failed();
    if (rowsOf(answer).isEmpty()) return result(LoginOutcome::NoUser, QStringLiteral("用户编号不存在！"));

    LoginResult r;
    r.outcome = LoginOutcome::Ok;
    r.bh = firstRowValue(answer, "bh");
    r.mch = firstRowValue(answer, "mch");
    r.gsbh = firstRowValue(answer, "gsbh");
    // For "admin" the local branch replaces the server's, but only when one is stored.
    if (r.bh == QLatin1String("admin") && !in.localBranch.isEmpty()) r.gsbh = in.localBranch;

    // Clears every row of this code before the new session row is inserted.
    if (!c.execute(QStringLiteral("my@sql@% delete from FuWQDLMX where YongHBM=%1").arg(code))) return failed();
    // Local time at minute precision.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!c.execute(QStringLiteral("my@sql@% insert into FuWQDLMX(DengLSJ,IPDiZ,YongHBM,YongHM,bzh) values ('%1',%2,%3,%4,%5)")
                       .arg(now, common::QuoteSql(in.ipAddress), code, common::QuoteSql(SessionUserName(in.code)), mark)))
        return failed();
    // Remembered as typed; the login window offers it as the default code at the next start.
    common::WriteLocal(QStringLiteral("czy"), in.code);
    return r;
}

}  // namespace launcher
