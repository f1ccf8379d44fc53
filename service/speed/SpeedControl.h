#pragma once

#include "sys/Json.h"

#include <QString>
#include <QStringList>
#include <optional>

class tRunExec;

// Download and upload limits in bytes per second; 0 is no limit.
struct SpeedLimits
{
    qint64 download = 0;
    qint64 upload = 0;
    bool operator==(const SpeedLimits &) const = default;
};

// "500 KiB/s", "1.5 MiB/s", "不限" for 0.
QString SpeedText(qint64 bytesPerSecond);

// The user's hand on the engine's speed: the quick limit (a saved profile
// that replaces the engine's global limits and gives the user's own back),
// the limits of one download, and pausing and resuming a set of downloads.
// Every call is one bounded engine request; the values sent are numbers
// this class formats, never text from outside.
class SpeedControl
{
public:
    explicit SpeedControl(tRunExec &controller) : m_controller(controller) {}

    // One download's limits as its options (aria2.getOption) hold them.
    static SpeedLimits LimitsInOptions(const JsonNode &options);

    // The profile of the quick limit and whether it is chosen; both are kept
    // in the settings store and outlive a restart.
    static SpeedLimits profile();
    static void setProfile(const SpeedLimits &limits);
    static bool limitChosen();

    // Switches the quick limit. Turning it on remembers the global limits the
    // engine has (the user's own) before the profile replaces them; turning
    // it off gives them back. False when the engine did not take the change.
    bool setLimited(bool on);
    // After a start or a change of engine: the engine gets the profile again
    // when it is chosen, without taking it for the user's own limits.
    bool reapply();
    // The global limits in force, read back from the engine; nullopt when it
    // cannot be asked.
    std::optional<SpeedLimits> globalLimits();

    // One download's limits (aria2's max-download-limit, max-upload-limit).
    bool setDownloadLimits(const QString &gid, const SpeedLimits &limits);
    std::optional<SpeedLimits> downloadLimits(const QString &gid);

    // Pauses every active and waiting download; the gids it paused.
    QStringList pauseAll();
    // Resumes the downloads given (the others stay as they are); the gids
    // the engine did not take.
    QStringList resume(const QStringList &gids);

private:
    bool applyGlobal(const SpeedLimits &limits);
    tRunExec &m_controller;
};

// A gid as the engine writes them: 16 hexadecimal digits.
bool IsGid(const QString &text);
