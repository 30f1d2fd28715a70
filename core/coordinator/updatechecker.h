#pragma once

#include <QObject>
#include <QString>

// Compares the published build number with ours. Nothing in the program starts
// a check; the coordinator only listens for its result.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    explicit UpdateChecker(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void versionCheckFinished(int webVersion, QString downloadUrl);
};
