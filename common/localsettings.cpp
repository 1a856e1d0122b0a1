/*
 * Keeps per-computer settings as INI files, one file per key, in a folder that an environment
 * variable can override.
 */
#include "common/localsettings.h"

#include <QDir>
#include <QStandardPaths>

namespace common {

QString SettingsDir()
{
    QString dir = qEnvironmentVariable("VMHYGL_SETTINGS_DIR");
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config/vmhygl");
    // The folder is created on each call, so callers may write to it straight away.
    QDir().mkpath(dir);
    return dir;
}

std::unique_ptr<QSettings> OpenSettingsKey(const QString& key)
{
    // For example, the key "vmSoft" opens "<dir>/vmSoft.ini".
    return std::make_unique<QSettings>(SettingsDir() + QLatin1Char('/') + key + QStringLiteral(".ini"),
                                       QSettings::IniFormat);
}

QString ReadLocal(const QString& name)
{
    const auto key = OpenSettingsKey(QString::fromLatin1(kKeyVmSoft));
    const QVariant v = key->value(name);
    // A value holding commas comes back from an INI file as a list; it was one text.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void WriteLocal(const QString& name, const QString& value)
{
    auto key = OpenSettingsKey(QString::fromLatin1(kKeyVmSoft));
    key->setValue(name, value);
    // Writes to disk at once rather than waiting for the object to be destroyed.
    key->sync();
}

}  // namespace common
