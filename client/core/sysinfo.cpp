/*
 * Holds the operator record, created on first use and shared for the whole run.
 */
#include "client/core/sysinfo.h"

namespace client {

Tsysinfo& Sysinfo()
{
    static Tsysinfo info;
    return info;
}

}  // namespace client
