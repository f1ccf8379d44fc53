#pragma once

#include "sys/Json.h"

#include <QString>
#include <QStringList>

// The options of one addition beyond its links and folder, as the user typed
// them (in the add dialog, or filled in from a pasted command). check() turns
// them into engine options, or names the field that is wrong: every way in
// that takes such values checks them here before anything is sent.
struct DownloadOptions
{
    QString out;         // the file name, one link only
    QString split;       // "split": pieces downloaded at once
    QString connections; // "max-connection-per-server"
    QString userAgent;
    QString referer;
    QString cookie;      // "name=value; name2=value2"
    QStringList headers; // further "Name: value" lines
    QString user;        // HTTP and FTP login
    QString password;
    QString proxy;       // "[http://][user:password@]host[:port]"
    QString checksum;    // "sha-256=hex", "md5=hex" ...
    QStringList mirrors; // further links of the same file
    QString speedLimit;  // bytes per second, "500K", "2M"
    bool startPaused = false;
    QString seedRatio; // torrents and magnets
    QString seedTime;  // minutes

    struct Checked
    {
        bool ok = true;
        QString field;   // the field at fault, as the dialog names it
        QString error;   // the whole message, naming the field
        JsonNode engine; // option name -> text, only the fields given
        // Cookie, a password or an Authorization header goes to the engine.
        bool carriesSecrets = false;
    };
    // linkCount: the links of the addition (mirrors not counted);
    // peerToPeer: a torrent or magnet link is among them.
    Checked check(int linkCount, bool peerToPeer) const;
    bool empty() const;

    // The names the fields have in the dialog (and in messages).
    static QString FieldName(const char *key);
    // A text the user may see in place of a secret.
    static QString Masked(const QString &secret);
};
