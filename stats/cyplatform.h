#pragma once

#include <QString>
#include <QStringList>

// The few facts about the machine that the statistics need: where the user's
// home folder is, which hardware addresses the interfaces have, and a clock
// that never jumps. Tests install their own answers with setCurrent().
class CYPlatform
{
public:
    virtual ~CYPlatform() = default;

    virtual QString homeDir() const;
    // Hardware address texts of all interfaces, in the system's order.
    virtual QStringList hardwareAddresses() const;
    // Milliseconds on a monotonic clock; only differences mean anything.
    virtual qint64 monotonicMsecs() const;

    static const CYPlatform& current();
    // Not owned; nullptr restores the real machine.
    static void setCurrent(const CYPlatform* platform);
};
