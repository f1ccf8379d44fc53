// What the record reader's file names besides it: the channel's folder and
// the settings. The fuzzer never opens a channel; these keep it from
// touching the user's files.
#include "store/SettingsStore.h"
#include "platform/Paths.h"

QString GetOrSet(const QString &, const QString &)
{
    return QString();
}

qint64 ReadSettingAsInteger(const QString &)
{
    return 0;
}

namespace platform {
QString privateRuntimeDir()
{
    return QString();
}
} // namespace platform
