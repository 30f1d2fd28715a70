#pragma once

#include <QHostAddress>
#include <QList>
#include <QRect>
#include <QString>

// What the local device record is built from: the machine's name, addresses
// and screens, and the folder of the user settings. current() asks the system;
// tests fill one in by hand.
struct LocalEnvironment
{
    QString hostName;
    QList<QHostAddress> addresses;     // in the order the system lists them
    QList<QRect> screenGeometries;     // desktop order, device-independent pixels
    int primaryScreen = 0;             // index into screenGeometries
    qreal devicePixelRatio = 1.0;      // of the primary screen, applied to all
    QString dataPath;                  // folder holding "config.ini"

    static LocalEnvironment current();
};
