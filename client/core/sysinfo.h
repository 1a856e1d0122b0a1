#pragma once

#include <QString>

namespace client {

// The logged-in operator, filled once by the module entry and read by every window.
struct Tsysinfo {
    QString czy;     // operator code; "admin" is the built-in administrator
    QString czymch;  // operator name
    QString gsbh;    // branch the operator works for

    bool isAdmin() const { return czy == QLatin1String("admin"); }
};

// The one record of this run.
Tsysinfo& Sysinfo();

}  // namespace client
