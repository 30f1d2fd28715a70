#pragma once

#include "tests/ui/toolkit/toolkittestsupport.h"

#include "core/appglobaldata.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QAbstractAnimation>
#include <QPropertyAnimation>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

namespace mainuitest {

// The environment of a main-window test: its own application directory, a
// settings file in a temporary folder, and the metrics of a 1920 x 1080 screen.
class Environment
{
public:
    Environment() { toolkittest::setUpScreen1080(data.path()); }

    static void reset(bool foundout = false, bool beSender = true, bool tipBar = true)
    {
        AppGlobalData::d()->setFoundout(foundout);
        QVUIDataManager *ui = QVUIDataManager::GetInstance();
        ui->beSender = beSender;
        ui->showHelpTipBar = tipBar;
    }

    toolkittest::AppDir appDir;

private:
    QTemporaryDir data;
};

using toolkittest::behaviourCount;

inline void releaseKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

// Stands in for the viewer widget: four coloured quadrants, and a count of
// the resizes it was given.
class StandInViewer : public QWidget
{
public:
    explicit StandInViewer(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        resize(1024, 768);
    }

    int resizes = 0;

    static QColor quadrant(int i)
    {
        static const QColor colours[4] = { QColor(220, 40, 40), QColor(40, 180, 60), QColor(40, 90, 220),
                                           QColor(240, 200, 40) };
        return colours[i];
    }

protected:
    void resizeEvent(QResizeEvent *) override { ++resizes; }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int w = width() / 2, h = height() / 2;
        painter.fillRect(0, 0, w, h, quadrant(0));
        painter.fillRect(w, 0, width() - w, h, quadrant(1));
        painter.fillRect(0, h, w, height() - h, quadrant(2));
        painter.fillRect(w, h, width() - w, height() - h, quadrant(3));
    }
};

// Moves a running animation to a point of its timeline, as the clock would.
inline QPropertyAnimation *animationOf(QObject *owner)
{
    const QList<QPropertyAnimation *> all = owner->findChildren<QPropertyAnimation *>();
    return all.size() == 1 ? all.first() : nullptr;
}

} // namespace mainuitest
