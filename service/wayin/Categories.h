#pragma once

#include "sys/Json.h"

#include <QString>
#include <QStringList>
#include <vector>

// One rule that sorts downloads into a folder by the kind of file: by its
// extension, and optionally by the host it comes from.
struct CategoryRule
{
    QString name;
    QStringList extensions; // lower case, without the dot
    QStringList hosts;      // "example.com" also matches its subdomains
    // Empty: a subfolder named like the rule inside the download folder.
    QString folder;
    // Defaults for downloads of this kind; empty leaves the engine's own.
    QString connections; // split and max-connection-per-server
    QString speedLimit;  // max-download-limit, "500K", "2M"
    // Neither extensions nor hosts: the rule takes whatever no rule above took.
    bool catchAll() const { return extensions.isEmpty() && hosts.isEmpty(); }
};

// The categories, in the order they are tried; the first match wins.
class Categories
{
public:
    using Rules = std::vector<CategoryRule>;

    // The built-in rules: 视频, 音乐, 图片, 文档, 压缩包, 程序, 种子, 其他.
    static Rules Defaults();
    // The user's rules from the settings store; the built-in ones when none
    // were saved or the saved text cannot be read.
    static Rules Load();
    // Writes the rules; false when the settings store did not keep them.
    static bool Save(const Rules &rules);
    static JsonNode ToJson(const Rules &rules);
    static bool FromJson(const QString &text, Rules &rules);
    // An error for the user when a rule cannot be used; empty when all can.
    static QString Check(const Rules &rules);

    // What decides a download's category: a file name (or the link's, or the
    // largest file of a torrent) and the host it comes from.
    struct Subject
    {
        QString fileName;
        QString host;
        bool magnet = false; // a magnet link whose files are not known yet
    };
    static Subject OfLink(const QString &link, const QString &givenName = QString());
    static Subject OfTorrent(const QString &path);

    // The rule that takes the subject, -1 when none does.
    static int Match(const Rules &rules, const Subject &subject);
    // Where a download of this rule goes, downloadFolder being the folder
    // the user chose for downloads.
    static QString FolderOf(const CategoryRule &rule, const QString &downloadFolder);

    struct Decision
    {
        QString category; // empty when no rule took it
        QString folder;   // downloadFolder when no rule took it
        JsonNode options; // the rule's default options (name -> text)
    };
    static Decision Decide(const Rules &rules, const Subject &subject,
                           const QString &downloadFolder);

    // Whether new downloads are sorted at all (off until the user turns it on).
    static bool Enabled();
    static bool SetEnabled(bool on);

    // The settings' names of the rules and of the switch.
    static const QString SettingName;
    static const QString EnabledSettingName;
};
