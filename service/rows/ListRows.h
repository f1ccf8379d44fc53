#pragma once

#include <QHash>
#include <QString>
#include <QAnyStringView>
#include <vector>

// One line of the download list, kept as small as the list can hold it:
// numbers as numbers, the texts many lines repeat (folder, state, reason)
// shared between them, and nothing formatted until a cell is shown. A list
// of 11,000 downloads costs a few hundred bytes a line.
struct ListRow
{
    QString gid;
    QString title;  // the name, without the count of open connections
    QString status; // the engine's word, "done", or the program's own state
    QString dir;
    QString reason; // why it failed, where the program knows more than the engine
    qint64 size = 0, done = 0, speed = 0;
    qint64 connections = 0;
    int ico = 0;
    // The number of its category among the pass's categories; -1 for none
    // (categories off).
    int category = -1;
    // Only the program's record knows it: the engine has let it go.
    bool remembered = false;

    // The list finds its lines by gid.
    const QString &name() const { return gid; }
    // A cell's text by the member name the list has always used for it:
    // name ("[n]title"), totalLength, completedLength, downloadSpeed (sizes
    // as text), status, gid, dir, xtime (time left), ico, size, done, speed
    // (numbers), reason, remembered, category.
    QString valueText(QAnyStringView member) const;

    bool operator==(const ListRow &) const = default;
};

// A text equal to one already held, for the texts lines repeat; the copies
// share one buffer. Safe from any thread.
QString SharedText(const QString &text);

// The lines of the list in order, found by gid.
class ListRows
{
public:
    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    ListRow &at(int index) { return m_rows[size_t(index)]; }
    const ListRow &at(int index) const { return m_rows[size_t(index)]; }
    const ListRow *find(const QString &gid) const;
    ListRow *find(const QString &gid);
    int indexOf(const QString &gid) const;
    // The line of gid, appended when there is none.
    ListRow &child(const QString &gid);
    void clear();
    void swap(ListRows &other) noexcept;
    void reserve(int count);

private:
    std::vector<ListRow> m_rows;
    QHash<QString, int> m_index;
};
