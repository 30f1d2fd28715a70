#pragma once
// A start with no private runtime folder (XDG_RUNTIME_DIR unset) and temp,
// home and cache folders of its own below a fresh temporary folder. The next
// RuntimeFolder call chooses anew, and again once the sandbox has ended.
// Processes started meanwhile inherit its environment.

#include "platform/runtimefolder.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

class RuntimeSandbox
{
public:
    RuntimeSandbox()
    {
        for (const char *name : kNames)
            m_saved << qgetenv(name);
        for (const char *folder : {"tmp", "home", "cache"})
            m_valid = m_valid && m_root.isValid() && QDir(m_root.path()).mkpath(QString::fromLatin1(folder));
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(filePath("tmp")));
        qputenv("HOME", QFile::encodeName(filePath("home")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(filePath("cache")));
        RuntimeFolder::chooseAgain();
    }
    ~RuntimeSandbox()
    {
        for (int i = 0; i < m_saved.size(); ++i) {
            if (m_saved.at(i).isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], m_saved.at(i));
        }
        RuntimeFolder::chooseAgain();
    }
    RuntimeSandbox(const RuntimeSandbox &) = delete;
    RuntimeSandbox &operator=(const RuntimeSandbox &) = delete;

    bool isValid() const { return m_valid; }
    QString filePath(const QString &name) const { return m_root.filePath(name); }
    // The n-th name a runtime folder may have in the shared temp folder.
    QString tempName(int n) const
    {
        const QString stem = filePath(QStringLiteral("tmp/quorvel-%1").arg(::geteuid()));
        return n == 0 ? stem : stem + QLatin1Char('-') + QString::number(n);
    }
    // Makes `folder` as another local user (uid 65534) would, open to all; needs root.
    static bool takeAsAnother(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        return QDir().mkpath(folder) && ::chmod(path.constData(), 0777) == 0 && ::chown(path.constData(), 65534, 65534) == 0;
    }

private:
    static constexpr const char *kNames[] = {"XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_CACHE_HOME"};
    QTemporaryDir m_root;
    QByteArrayList m_saved;
    bool m_valid = true;
};
