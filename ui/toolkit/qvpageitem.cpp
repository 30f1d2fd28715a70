/*
 * Common ground for page panels: it paints the background, picks the number of columns from the
 * page's shape and sends key releases to the panel's own handlers. Size changes go through
 * resize(), which also refreshes the column limit. A hidden message box is created with each page
 * and fitted to it when shown.
 */
#include "ui/toolkit/qvpageitem.h"

#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "ui/toolkit/qvunrootmodalmessagebox.h"

#include <QKeyEvent>
#include <QPainter>

QVPageItem::QVPageItem(int w, int h, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_rect(0, 0, w, h)
    , m_bgColor(255, 255, 255, 255)
{
    // The box is a child item, so it is deleted with the page.
    m_unRootBox = new QVUnRootModalMessageBox(this);
    m_unRootBox->hide();
    // Keeps the box above child items with a lower Z value, whatever order they were added in.
    m_unRootBox->setZValue(10);
    connect(m_unRootBox, &QVUnRootModalMessageBox::signalToProjection,
            this, &QVPageItem::signalToPhotoViewProjection);
}

QVPageItem::~QVPageItem()
{
    // The pixmap is a plain heap object outside Qt's parent ownership, so it has to be freed here.
    delete m_bgImage;
}

int QVPageItem::type() const
{
    return PageItemType;
}

QRectF QVPageItem::boundingRect() const
{
    return m_rect;
}

void QVPageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_bgColor);
    painter->drawRect(m_rect);
}

QPainterPath QVPageItem::shape() const
{
    QPainterPath path;
    // With hits disabled, which is the default, the path stays empty and the scene finds nothing
    // to click on this item.
    if (m_enableHit)
        path.addRect(m_rect);
    return path;
}

void QVPageItem::setGeometry(const QRectF &rect)
{
    setPos(rect.topLeft());
    // Fractions are cut off, so a width of 100.7 becomes 100.
    resize(int(rect.width()), int(rect.height()));
}

void QVPageItem::updateLayoutLimit()
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // A square page counts as portrait, since the width has to be strictly greater.
    m_layoutLimitCount = m_rect.width() > m_rect.height() ? ui->landscapeColumnCount
                                                           : ui->portraitColumnCount;
}

void QVPageItem::resize(int w, int h)
{
    prepareGeometryChange();
    m_rect.setSize(QSizeF(w, h));
    // Overwrites a count given through setLayoutLimitCount(), so set a custom one after resizing.
    updateLayoutLimit();
    update();
}

void QVPageItem::setBoundingRectWidth(int w)
{
    resize(w, int(m_rect.height()));
}

void QVPageItem::setBoundingRectHeight(int h)
{
    resize(int(m_rect.width()), h);
}

void QVPageItem::setEnableHit(bool enable)
{
    m_enableHit = enable;
    update();
}

void QVPageItem::setBGColor(const QColor &color)
{
    m_bgColor = color;
    update();
}

void QVPageItem::setBGImage(const QString &path)
{
    // On the first call the pointer is null, which delete accepts.
    delete m_bgImage;
    m_bgImage = new QPixmap(toolkit::loadPicture(path));
    update();
}

void QVPageItem::setHide()
{
    setVisible(false);
}

void QVPageItem::setShow()
{
    setVisible(true);
}

void QVPageItem::slotShowUnrootMessageBox()
{
    // resize() does not touch the box, so it is fitted to the page's current size here.
    m_unRootBox->setPos(0, 0);
    m_unRootBox->resize(int(m_rect.width()), int(m_rect.height()));
    m_unRootBox->show();
}

void QVPageItem::myKeyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // Return is the main key and Enter the one on the keypad; both confirm.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        doEnter(event);
        break;
    case Qt::Key_Left:
        doLeft(event);
        break;
    case Qt::Key_Right:
        doRight(event);
        break;
    case Qt::Key_Up:
        doUp(event);
        break;
    case Qt::Key_Down:
        doDown(event);
        break;
    default:
        QGraphicsItem::keyReleaseEvent(event);
        break;
    }
}
