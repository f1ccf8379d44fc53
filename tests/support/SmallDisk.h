#pragma once

#include <QString>

// A small filesystem of its own (a tmpfs) for tests of a full disk, mounted
// at a fresh folder under the temporary folder and unmounted, with the
// folder removed, when the object goes. Mounting needs root: where it is
// not allowed, mounted() is false and error() says why.
class SmallDisk
{
public:
    explicit SmallDisk(int mebibytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &path() const { return m_path; }
    const QString &error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    bool m_mounted = false;
};
