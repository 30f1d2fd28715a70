/*
 * Turns the window when the primary screen turns: a change is announced at once, while the resize
 * waits in a single-shot timer until the orientation has been quiet for 500 ms. The timeout then
 * reads the orientation afresh and swaps width and height only when they disagree with it. Without
 * a primary screen nothing is connected and the size stays as it is.
 */
#include "viewer/uibasewidget.h"

#include "viewer/uiutil.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

UIBaseWidget::UIBaseWidget(QWidget *parent) : QWidget(parent)
{
    orientationTimer = new QTimer(this);
    orientationTimer->setSingleShot(true);
    connect(orientationTimer, &QTimer::timeout, this, &UIBaseWidget::orientationChangedTimeoutSlot);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        screen->setOrientationUpdateMask(Qt::PortraitOrientation | Qt::LandscapeOrientation
                                         | Qt::InvertedPortraitOrientation | Qt::InvertedLandscapeOrientation);
        connect(screen, &QScreen::orientationChanged, this, &UIBaseWidget::orientationChangedSlot);
    }
}

void UIBaseWidget::setCustomData(void *data)
{
    // Only stored, never deleted here: the caller keeps ownership.
    customData = data;
}

void *UIBaseWidget::getCustomData()
{
    return customData;
}

void UIBaseWidget::orientationChangedSlot(Qt::ScreenOrientation orientation)
{
    orientationTimer->start(500);
    emit orientationChanged(orientation);
}

void UIBaseWidget::orientationChangedTimeoutSlot()
{
    QSize s = size();
    switch (currentOrientation()) {
    case Qt::LandscapeOrientation:
    case Qt::InvertedLandscapeOrientation:
        // 800 x 1280 becomes 1280 x 800 here; a square or already wide window is left alone.
        if (s.width() < s.height())
            resize(UIUtil::swapSize(s));
        break;
    case Qt::PortraitOrientation:
    case Qt::InvertedPortraitOrientation:
        if (s.width() > s.height())
            resize(UIUtil::swapSize(s));
        break;
    default:
        break;
    }
}

void UIBaseWidget::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

Qt::ScreenOrientation UIBaseWidget::currentOrientation() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->orientation() : Qt::PrimaryOrientation;
}
