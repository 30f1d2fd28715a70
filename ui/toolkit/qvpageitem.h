#pragma once

#include <QGraphicsObject>
#include <QPointer>
#include <QVariant>

class DeviceInfo;
class QKeyEvent;
class QVUnRootModalMessageBox;

// Base of the page panels: size, background, items-per-row limit, the item
// holding the keyboard selection, and the arrow/Enter keys turned into five
// operations that each panel implements.
class QVPageItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QRectF geometry READ geometry WRITE setGeometry)

public:
    enum { PageItemType = QGraphicsItem::UserType + 3 };

    QVPageItem(int w, int h, QGraphicsItem *parent = nullptr);
    ~QVPageItem() override;

    int type() const override;
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QPainterPath shape() const override;

    QRectF geometry() const { return boundingRect(); }
    void setGeometry(const QRectF &rect);

    void resize(int w, int h);
    void setBoundingRectWidth(int w);
    void setBoundingRectHeight(int h);
    void setLayoutLimitCount(int count) { m_layoutLimitCount = count; }
    void setEnableHit(bool enable);
    void setBGColor(const QColor &color);
    void setBGImage(const QString &path);

    // Called by the owning scene with each key release while the panel has the keyboard.
    void myKeyReleaseEvent(QKeyEvent *event);

    // Set by the page scene while the page follows the pointer.
    bool m_bDragging = false;

signals:
    void senderFuncActivate(DeviceInfo *info, int func, QVariant value1, QVariant value2);
    void signalToPhotoViewProjection();
    // The event lives on the emitter's stack: connect these directly only,
    // never queued.
    void signalPreWidgetFocus(QKeyEvent *event);
    void signalNextWidgetFocus(QKeyEvent *event);

public slots:
    void slotShowUnrootMessageBox();
    void setHide();
    void setShow();

protected:
    virtual void doLeft(QKeyEvent *event) = 0;
    virtual void doRight(QKeyEvent *event) = 0;
    virtual void doUp(QKeyEvent *event) = 0;
    virtual void doDown(QKeyEvent *event) = 0;
    virtual void doEnter(QKeyEvent *event) = 0;

    void updateLayoutLimit();

    QRectF m_rect;
    QColor m_bgColor;
    QPixmap *m_bgImage = nullptr;
    qint32 m_layoutLimitCount = 0;
    bool m_enableHit = false;
    QVUnRootModalMessageBox *m_unRootBox = nullptr;
    // Panels delete their children freely, so the selection must not dangle.
    QPointer<QGraphicsObject> m_currentItem;
};
