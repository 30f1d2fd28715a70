#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

// A C-style argument vector that owns its strings. The RFB client removes the
// arguments it consumes by moving pointers within the array and keeps pointers
// to some of them for the whole connection, so the strings live here, apart
// from the array, until the holder is destroyed after the client is done.
class ArgumentVector
{
public:
    explicit ArgumentVector(const QStringList &args);
    ArgumentVector(const ArgumentVector &) = delete;
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    // The count the client may lower as it consumes arguments.
    int &argc() { return count; }
    // argv()[argc()] is always a null entry.
    char **argv() { return pointers.data(); }

private:
    std::vector<QByteArray> strings;
    std::vector<char *> pointers;
    int count = 0;
};
