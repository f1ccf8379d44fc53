#pragma once

#include <QString>
#include <atomic>

// Joins a video and an audio stream of one title into one file without
// re-encoding (ffmpeg "-c copy"), and checks the result by reading its
// streams back with ffprobe before the parts are removed. A join that fails
// keeps the parts and says why.
namespace media {

struct JoinJob
{
    QString ffmpeg;
    QString ffprobe;
    QString video;  // the parts, absolute paths
    QString audio;
    QString output; // the file to make, absolute; a free name beside it when taken
    QString container; // "mp4", "webm" or "mkv"
    int timeoutMs = 10 * 60 * 1000;
};

struct JoinOutcome
{
    bool ok = false;
    QString file;  // the file made
    QString error; // why not; the parts are kept
};

JoinOutcome JoinStreams(const JoinJob &job, const std::atomic<bool> &cancel);

// The first name of "name.ext", "name (2).ext", ... that is not taken.
QString FreeFileName(const QString &path);

} // namespace media
