/*
 * Copies each argument into an owned local 8-bit string, then collects pointers to them, ending
 * with a null that count excludes.
 */
#include "core/argumentvector.h"

ArgumentVector::ArgumentVector(const QStringList &args)
{
    strings.reserve(args.size());
    for (const QString &arg : args)
        strings.push_back(arg.toLocal8Bit());
    pointers.reserve(strings.size() + 1);
    for (QByteArray &s : strings)
        pointers.push_back(s.data()); // detaches: each array owns its bytes
    pointers.push_back(nullptr);
    count = int(strings.size());
}
