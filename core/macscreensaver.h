#pragma once

#include <QObject>

class QTimer;

// Keeps the display awake while enabled=false: reports user activity to the
// desktop at once and then every 30 seconds.
class MacScreenSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultActivityInterval = 30000;

    // The object lives for the whole process and takes no parent; the interval
    // is only ever shortened by tests.
    explicit MacScreenSaver(QObject *parent = nullptr, int activityIntervalMs = DefaultActivityInterval);

    void setScreenSaverEnabled(bool enabled);

    bool isInhibiting() const { return inhibiting; }
    const QTimer *timer() const { return activityTimer; }

public slots:
    void activityTimeout();

private:
    QTimer *activityTimer;
    bool inhibiting = false;
};
