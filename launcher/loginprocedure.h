#pragma once

#include <QString>

namespace common {
class RemoteConnection;
}

namespace launcher {

// What a login needs besides the connection.
struct LoginInput {
    QString code;          // as typed (not trimmed)
    QString password;      // as typed; the server trims it
    QString computerName;  // for closing this computer's stale connections
    QString mark;          // workstation mark
    QString ipAddress;     // this computer's address, stored with the session
    QString clientVersion;
    QString localBranch;  // `fdbh` of this computer, used for "admin"
};

enum class LoginOutcome {
    Ok,
    EmptyCode,          // focus: code
    QuoteInCode,        // focus: code
    VersionMismatch,    // the program ends
    LoggedInElsewhere,  // stays
    NoUser,             // focus: code
    WrongPassword,      // focus: password
    Failed,             // the server or the connection failed
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::Failed;
    QString message;  // what the operator is told; empty for Ok
    // For Ok: the operator.
    QString bh;
    QString mch;
    QString gsbh;
};

// A login from start to session row, in the launcher's order: stale connections of this
// computer closed, versions compared, the operator checked by the server (code and password),
// a stale session of this computer removed, a session at another computer refused, the branch
// chosen, the session row written and `czy` remembered locally.
LoginResult RunLogin(common::RemoteConnection& connection, const LoginInput& input);

// The user name kept with a session: the part of the code after its first "-", or the whole code.
QString SessionUserName(const QString& code);

}  // namespace launcher
