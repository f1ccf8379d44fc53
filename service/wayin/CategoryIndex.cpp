/*
 * Gives each download of the list a category number. use cleans each rule's folder once, of caches
 * per gid what decide answers, and decide tries the rules' own folders before matching the name.
 */
#include "service/wayin/CategoryIndex.h"

#include <QDir>

void CategoryIndex::use(Categories::Rules rules, const QString &downloadFolder)
{
    m_rules = std::move(rules);
    m_downloadFolder = QDir::cleanPath(downloadFolder);
    m_names.clear();
    m_folders.clear();
    m_known.clear();
    for (const CategoryRule &rule : m_rules) {
        m_names << rule.name;
        const QString folder = QDir::cleanPath(Categories::FolderOf(rule, m_downloadFolder));
        // Blank where the rule's folder is the download folder itself, so downloads left there are
        // matched by name.
        m_folders.push_back(folder == m_downloadFolder ? QString() : folder);
    }
}

int CategoryIndex::of(const QString &gid, const QString &folder, const QString &name)
{
    if (m_rules.empty())
        return -1;
    auto known = m_known.find(gid);
    if (known != m_known.end() && known->folder == folder && known->name == name)
        return known->category;
    // A gid seen for the first time, or one whose folder or name changed, is decided anew and its
    // entry overwritten.
    const int category = decide(folder, name);
    if (known == m_known.end())
        m_known.insert(gid, {folder, name, category});
    else
        *known = {folder, name, category};
    return category;
}

int CategoryIndex::decide(const QString &folder, const QString &name) const
{
    if (!folder.isEmpty()) {
        const QString clean = QDir::cleanPath(folder);
        for (size_t i = 0; i < m_folders.size(); ++i)
            if (!m_folders[i].isEmpty() && m_folders[i] == clean)
                return int(i) < Most ? int(i) : -1;
    }
    Categories::Subject subject;
    subject.fileName = name;
    const int at = Categories::Match(m_rules, subject);
    return at < Most ? at : -1;
}
