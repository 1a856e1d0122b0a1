/*
 * Per-computer settings. Values of the "vmSoft" key are forwarded to the common settings routines,
 * while the cash drawer and customer display switches are keys of Config.ini. Each setting has one
 * form that takes an open ConfigIni and one that opens the file beside the program on every call.
 */
#include "client/core/localsettings.h"

#include "client/core/localkeys.h"
#include "common/configini.h"
#include "common/localsettings.h"

namespace client {

QString ReadLocal(const QString& name)
{
    return common::ReadLocal(name);
}

void WriteLocal(const QString& name, const QString& value)
{
    common::WriteLocal(name, value);
}

bool CashDrawerInUse(const common::ConfigIni& ini)
{
    const QString value = ini.value(QString::fromLatin1(localkeys::kIniQianxiang));
    // A missing or empty value means no drawer; any other value except "false", in any letter
    // case, means in use. For example, "FALSE" is off and "yes" is on.
    return !value.isEmpty() && value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

bool CashDrawerInUse()
{
    return CashDrawerInUse(common::ConfigIni::besideProgram());
}

void SetCashDrawerInUse(common::ConfigIni& ini, bool inUse)
{
    ini.setValue(QString::fromLatin1(localkeys::kIniQianxiang), QString::fromLatin1(inUse ? "true" : "false"));
}

void SetCashDrawerInUse(bool inUse)
{
    // Opens the file beside the program just for this one write.
    common::ConfigIni ini = common::ConfigIni::besideProgram();
    SetCashDrawerInUse(ini, inUse);
}

QString CustomerDisplayPort(const common::ConfigIni& ini)
{
    return ini.value(QString::fromLatin1(localkeys::kIniGkxs));
}

QString CustomerDisplayPort()
{
    return CustomerDisplayPort(common::ConfigIni::besideProgram());
}

void SetCustomerDisplayPort(common::ConfigIni& ini, const QString& port)
{
    ini.setValue(QString::fromLatin1(localkeys::kIniGkxs), port);
}

void SetCustomerDisplayPort(const QString& port)
{
    // Opens the file beside the program just for this one write.
    common::ConfigIni ini = common::ConfigIni::besideProgram();
    SetCustomerDisplayPort(ini, port);
}

}  // namespace client
