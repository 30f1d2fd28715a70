#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QFont>
#include <QGraphicsScene>
#include <QImage>
#include <QList>
#include <QPointF>

class QKeyEvent;
class QPropertyAnimation;

// One page of the guide: a full-size picture, landscape or portrait by the
// page's shape, with a slogan across its middle.
class QVGuideImageItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVGuideImageItem(QGraphicsItem *parent = nullptr);

    void setImage(QImage image);
    void setImageHorizontal(QImage image);
    void setImageVertical(QImage image);
    void setShowText(QString text);
    void setTextFont(const QFont &vertical, const QFont &horizontal);
    QString showText() const { return m_text; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QImage m_image;
    QImage m_imageVertical;
    QImage m_imageHorizontal;
    QString m_text;
    QFont m_fontVertical;
    QFont m_fontHorizontal;
};

// The row of dots that tells which page is shown.
class QVGuideDotsItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVGuideDotsItem(QGraphicsItem *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    int currentIndex() const { return m_current; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

public slots:
    void setCurrentIndex(int index);

private:
    QImage m_currentDot;
    QImage m_otherDot;
    int m_count = 0;
    int m_current = 0;
};

// The strip of guide pages, side by side, that a pull or Left and Right turn.
class QVGuideBottomItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVGuideBottomItem(QGraphicsItem *parent = nullptr);

    // Lays the pages out at the scene's size, side by side.
    void resizeChildren();
    // A pull by dx; the first page cannot go right, the last not left.
    void movePoint(double dx);
    // The end of a pull: the page turns in the pull's direction.
    void moveEnd();
    void startAnimation();
    void keyRight();
    void keyLeft();
    void keyEnter();

    int count() const { return m_count; }
    int currentIndex() const { return m_current; }
    int moveDelta() const { return m_moveDelta; }
    QList<QVGuideImageItem *> pages() const { return m_pages; }
    QPropertyAnimation *slideAnimation() const { return m_animation; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void updateCount(int index);
    void beginPressed();

public slots:
    void setCurrentIndex(int index);
    void setCount(int count);

private:
    void addGuidePage(int index);
    double sceneWidth() const;

    QPropertyAnimation *m_animation;
    int m_count = 0;
    int m_current = 0;
    int m_moveDelta = 0;
    QList<QVGuideImageItem *> m_pages;
};

// The start-up guide: a strip of one picture page that stays opaque for a
// second, fades out over the next, and then reports guideOver(). The two
// seconds run from the scene's construction.
class QVGuideScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit QVGuideScene(QObject *parent = nullptr);
    ~QVGuideScene() override;

    void resize(int w, int h);
    void resizeChildren();
    void myKeyReleaseEvent(QKeyEvent *event);

    QVGuideBottomItem *bottomItem() const { return m_bottomItem; }
    QVGuideDotsItem *dotsItem() const { return m_dotsItem; }
    QPropertyAnimation *fadeAnimation() const { return m_fade; }

signals:
    void endPress();
    void guideOver();

private slots:
    void slotTimeOver();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QPointF m_lastPos;
    QVGuideBottomItem *m_bottomItem;
    QVGuideDotsItem *m_dotsItem;
    QGraphicsItem *m_dragged = nullptr;
    QPropertyAnimation *m_fade;
};
