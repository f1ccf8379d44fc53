#pragma once

#include "service/wayin/Categories.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// Which category each download of the list is in, by the rules that chose
// its folder: a download in the folder of a rule of its own (not the
// download folder itself) is in that rule's category; any other is in the
// category its name matches, as when it was added. A download's answer is
// kept until its folder or name changes, so a pass over a long list asks
// the rules only for what is new.
class CategoryIndex
{
public:
    // How many categories are counted; rules further down count with none.
    static constexpr int Most = 64;

    // Starts over with these rules (none: categories are off).
    void use(Categories::Rules rules, const QString &downloadFolder);
    bool on() const { return !m_rules.empty(); }
    // The categories' names, in the order of their numbers.
    const QStringList &names() const { return m_names; }
    // The number of the download's category, -1 for none.
    int of(const QString &gid, const QString &folder, const QString &name);

private:
    int decide(const QString &folder, const QString &name) const;

    Categories::Rules m_rules;
    QStringList m_names;
    QString m_downloadFolder;
    // Each rule's folder; empty where it is the download folder itself.
    std::vector<QString> m_folders;
    struct Known
    {
        QString folder, name;
        int category = -1;
    };
    QHash<QString, Known> m_known;
};
