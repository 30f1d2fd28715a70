#pragma once

#include <QObject>
#include <QString>

// Fetches a new version's installer. Nothing in the program starts a download;
// the coordinator only listens for its end and progress.
class Downloader : public QObject
{
    Q_OBJECT
public:
    explicit Downloader(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void dlFinished(QString path);
    void dlProgress(qint64 received, qint64 total);
};
