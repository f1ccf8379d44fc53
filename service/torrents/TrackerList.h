#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The tracker lists the user subscribes to: what an entry may be, and the
// last good list, kept in the program folder.

// Announce addresses taken from a list, at most this many.
inline constexpr int MaxTrackers = 200;
// Longer entries are dropped.
inline constexpr int MaxTrackerLength = 512;
// A list larger than this is not read.
inline constexpr qint64 MaxTrackerListBytes = 1024 * 1024;

// An announce address the engine may be given: http, https or udp, with a
// host, no user name or password, no space, comma or control character.
bool IsTrackerUrl(const QString &entry);
// The address of a list itself: http or https, with a host, no control character.
bool IsSubscriptionUrl(const QString &url);

struct TrackerListCheck
{
    QStringList trackers; // the good ones, in their order, each once
    int dropped = 0;      // entries that were not announce addresses
    int beyondCap = 0;    // good ones past MaxTrackers
};
// The entries of lists (one a line, or separated by commas) checked,
// deduplicated and capped, in the order of the lists.
TrackerListCheck CheckTrackerLists(const QList<QByteArray> &bodies);

// The last good copy of one subscribed list: a list that cannot be fetched
// goes on with its own copy, whatever the others do.
struct TrackerCopy
{
    QString source;
    QStringList trackers;
    QDateTime fetchedAt;
    bool operator==(const TrackerCopy &) const = default;
};

// The list in use and when it was last fetched: the good copies of the
// subscribed lists, merged (each tracker once, at most MaxTrackers).
struct StoredTrackers
{
    QStringList trackers;
    QDateTime fetchedAt;
    QStringList sources; // the subscriptions it came from
    QList<TrackerCopy> copies;
    // The copy of source, or nullptr.
    const TrackerCopy *copyOf(const QString &source) const;
};
// The list in use made from copies, in their order; *beyondCap (when given)
// counts the good entries past MaxTrackers.
StoredTrackers MergeTrackerCopies(const QList<TrackerCopy> &copies, int *beyondCap = nullptr);
QString TrackersPath(const QString &programFolder);
// Written whole or not at all; false (and why) when it could not be.
bool SaveTrackers(const QString &path, const StoredTrackers &stored, QString *error = nullptr);
// An unreadable or altered file reads as no list; every entry is checked again.
StoredTrackers LoadTrackers(const QString &path);
