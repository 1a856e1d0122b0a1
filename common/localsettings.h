#pragma once

#include <QSettings>
#include <QString>

#include <memory>

#include "common/export.h"

namespace common {

// Names of the per-computer settings keys; each is one INI file in the settings folder.
inline constexpr char kKeyVmSoft[] = "vmSoft";
inline constexpr char kKeyVmSoftTm[] = "vmSofttm";
inline constexpr char kKeyTarnwell[] = "Tarnwell";
inline constexpr char kKeyQuillan[] = "Quillan";
inline constexpr char kKeySocketServer[] = "Socket Server";

// $VMHYGL_SETTINGS_DIR when set, else ~/.config/vmhygl; created when missing.
VMCOMMON_EXPORT QString SettingsDir();

// Opens one settings key for reading and writing; changes are written when it is destroyed.
VMCOMMON_EXPORT std::unique_ptr<QSettings> OpenSettingsKey(const QString& key);

// One text value of "vmSoft"; a missing value reads as empty. Never reports errors.
VMCOMMON_EXPORT QString ReadLocal(const QString& name);
VMCOMMON_EXPORT void WriteLocal(const QString& name, const QString& value);

}  // namespace common
