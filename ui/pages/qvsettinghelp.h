#pragma once

#include "ui/toolkit/qvpageitem.h"

// The black page under the tutorial overlay. It counts the tutorial's three
// pages on the arrow keys and ends on Enter or past either end.
class QVSettingHelp : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingHelp(int w, int h, QGraphicsItem *parent = nullptr);

    void retranslateUi();
    void changePicture();
    void upPagePicture();
    int getPictureNumber() const { return m_pictureNumber; }
    // The page scene passes it every click release while the page is visible;
    // a click on the page does nothing.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

signals:
    void helpEnd();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private:
    int m_pictureNumber = 1;
    int m_width = 0;
    int m_height = 0;
};
