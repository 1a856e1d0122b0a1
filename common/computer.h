#pragma once

#include <QString>

#include "common/export.h"

namespace common {

// This computer's network name (empty when it cannot be read).
VMCOMMON_EXPORT QString ComputerName();

// The mark that identifies this computer in the session table: the processor signature (the
// first and fourth result registers of identification leaf 1, 8 upper-case hex digits each)
// followed by the serial number of the first physical disk, or this machine's id when no disk
// serial can be read. The same at every login from one computer.
VMCOMMON_EXPORT QString WorkstationMark();

// The last address that resolving this computer's own name gives (IPv4 preferred); empty when
// there is none.
VMCOMMON_EXPORT QString LocalIpAddress();

}  // namespace common
