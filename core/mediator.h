#pragma once

#include <QObject>

class QApplication;

// The one coordinator of the program. For now it only brings up the shared
// state and keeps the display awake; the protocol, relay, screen server and
// main window join it here.
class Mediator : public QObject
{
    Q_OBJECT
public:
    explicit Mediator(QApplication *app, QObject *parent = nullptr);
    ~Mediator() override;

    // The coordinator main() created, or null before that.
    static Mediator *inst();

    void run();

private:
    QApplication *app;
};

extern Mediator *gMediator;
