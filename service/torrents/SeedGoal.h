#pragma once

#include <QString>

// A torrent's own seeding goal as the engine has it, for the dialog that
// changes it: empty fields when the download has none of its own (its
// "force-save" mark is not set) or the engine could not be asked.
struct SeedGoal
{
    QString ratio;
    QString minutes;
};
SeedGoal ReadSeedGoal(const QString &gid);
