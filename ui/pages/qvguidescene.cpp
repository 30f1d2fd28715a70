#include "ui/pages/qvguidescene.h"

#include "core/qvoemconfig.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>

// ---------------------------------------------------------------- page

QVGuideImageItem::QVGuideImageItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
}

void QVGuideImageItem::setImage(QImage image)
{
    m_image = image;
    update();
}

void QVGuideImageItem::setImageHorizontal(QImage image)
{
    m_imageHorizontal = image;
    update();
}

void QVGuideImageItem::setImageVertical(QImage image)
{
    m_imageVertical = image;
    update();
}

void QVGuideImageItem::setShowText(QString text)
{
    m_text = text;
    update();
}

void QVGuideImageItem::setTextFont(const QFont &vertical, const QFont &horizontal)
{
    m_fontVertical = vertical;
    m_fontHorizontal = horizontal;
}

void QVGuideImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF rect = boundingRect();
    const double w = rect.width();
    const double h = rect.height();
    const QImage &image = w > h ? m_imageHorizontal : m_imageVertical;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull())
        painter->drawImage(rect, image);

    // The slogan in a band 4 % of the shorter side high, at 45 % of the height.
    const int shorter = int(h > w ? w : h);
    const int band = int(shorter * 0.04);
    const int pixelSize = (2 * band) / 3;
    if (pixelSize < 1 || m_text.isEmpty())
        return; // too small a page to carry a text
    QFont font;
    font.setPixelSize(pixelSize);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(QRect(0, int(0.45 * h), int(w), band), Qt::AlignCenter, m_text);
}

// ---------------------------------------------------------------- dots

namespace {
constexpr int dotSpacing = 15;
}

QVGuideDotsItem::QVGuideDotsItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
    const QString dir = QVUIDataManager::getAppPath() + QStringLiteral("/skin/guide/");
    m_currentDot.load(dir + QStringLiteral("newbie_end_show.png"));
    m_otherDot.load(dir + QStringLiteral("newbie_end_hide.png"));
}

void QVGuideDotsItem::setCount(int count)
{
    m_count = count;
    update();
}

void QVGuideDotsItem::setCurrentIndex(int index)
{
    m_current = index;
    update();
}

void QVGuideDotsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const int n = m_count;
    if (n < 1)
        return;
    const int dw = m_currentDot.width();
    const int dh = m_currentDot.height();
    const double w = boundingRect().width();
    const double h = boundingRect().height();
    const int x0 = int((w - n * dw - (dotSpacing * n - dotSpacing)) * 0.5);
    const int y = int((h - dh) * 0.5);
    for (int i = 0; i < n; ++i) {
        const QImage &dot = i == m_current ? m_currentDot : m_otherDot;
        if (!dot.isNull())
            painter->drawImage(QPoint(x0 + i * (dw + dotSpacing), y), dot);
    }
}

// ---------------------------------------------------------------- strip

QVGuideBottomItem::QVGuideBottomItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
    , m_animation(new QPropertyAnimation(this, "pos", this))
{
    m_animation->setDuration(300);
    m_animation->setEasingCurve(QEasingCurve::Linear);
}

void QVGuideBottomItem::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

double QVGuideBottomItem::sceneWidth() const
{
    return scene() ? scene()->sceneRect().width() : 0.0;
}

void QVGuideBottomItem::setCount(int count)
{
    qDeleteAll(m_pages);
    m_pages.clear();
    for (int i = 0; i < count; ++i)
        addGuidePage(i);
    // The count stays as asked even when pictures were missing.
    m_count = count;
    if (!m_pages.isEmpty())
        m_pages.first()->setFocus();
}

void QVGuideBottomItem::addGuidePage(int index)
{
    const QString dir = QVUIDataManager::getAppPath() + QStringLiteral("/skin/guide/");
    const QImage landscape(dir + QStringLiteral("H_lead_00%1.png").arg(index));
    const QImage portrait(dir + QStringLiteral("s_lead_00%1.png").arg(index));
    if (landscape.isNull() || portrait.isNull())
        return;

    auto *page = new QVGuideImageItem(this);
    page->setImageHorizontal(landscape);
    page->setImageVertical(portrait);
    const QVOEMConfig *oem = QVOEMConfig::GetInstance();
    page->setShowText(oem->m_IsOEM ? tr("%1, the Most Powerful Projection Software!").arg(oem->m_AppName)
                                   : tr("Quorvel, the Most Powerful Projection Software!"));
    m_pages.append(page);
}

void QVGuideBottomItem::resizeChildren()
{
    if (!scene())
        return;
    const QRectF rect = scene()->sceneRect();
    const int w = qRound(rect.width());
    const int h = qRound(rect.height());
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pages.at(i)->resize(w, h);
        m_pages.at(i)->setPos(double(i) * w, 0);
    }
    if (m_current >= 0 && m_current < m_count) {
        setPos(-m_current * rect.width(), 0);
        emit updateCount(m_current);
    }
}

void QVGuideBottomItem::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_count)
        return;
    m_current = index;
    setPos(-index * sceneWidth(), 0);
    emit updateCount(index);
}

void QVGuideBottomItem::movePoint(double dx)
{
    const double x = pos().x();
    const double w = sceneWidth();
    if (x + dx > 0)
        return;
    if (x + dx < -(m_count * w - w)) {
        emit beginPressed();
        return;
    }
    setPos(x + dx, pos().y());
    m_moveDelta = int(m_moveDelta + dx);
}

void QVGuideBottomItem::moveEnd()
{
    startAnimation();
    m_moveDelta = 0;
}

void QVGuideBottomItem::startAnimation()
{
    if (m_moveDelta == 0 || m_animation->state() == QAbstractAnimation::Running)
        return;
    int target = m_moveDelta > 0 ? m_current - 1 : m_current + 1;
    if (target < 0)
        target = 0;
    if (target >= m_count)
        return;
    m_animation->setStartValue(pos());
    m_animation->setEndValue(QPointF(-target * sceneWidth(), 0));
    m_animation->start();
    m_current = target;
    emit updateCount(target);
}

void QVGuideBottomItem::keyRight()
{
    if (m_current >= m_count - 1) {
        emit beginPressed();
        return;
    }
    m_moveDelta = -1;
    startAnimation();
}

void QVGuideBottomItem::keyLeft()
{
    m_moveDelta = 1;
    startAnimation();
}

void QVGuideBottomItem::keyEnter() {}

// ---------------------------------------------------------------- scene

QVGuideScene::QVGuideScene(QObject *parent)
    : QGraphicsScene(parent)
    , m_bottomItem(new QVGuideBottomItem)
    , m_dotsItem(new QVGuideDotsItem)
    , m_fade(new QPropertyAnimation)
{
    m_bottomItem->setZValue(1.0);
    addItem(m_bottomItem);
    m_bottomItem->setCount(1);

    // One page needs no indicator; it stays hidden.
    m_dotsItem->setZValue(1.5);
    m_dotsItem->hide();
    m_dotsItem->setCount(1);
    addItem(m_dotsItem);

    connect(m_bottomItem, SIGNAL(updateCount(int)), m_dotsItem, SLOT(setCurrentIndex(int)));
    connect(m_bottomItem, SIGNAL(beginPressed()), this, SIGNAL(endPress()));

    // Opaque for the first second, then a linear fade over the next.
    m_fade->setTargetObject(m_bottomItem);
    m_fade->setPropertyName("opacity");
    m_fade->setDuration(2000);
    m_fade->setKeyValueAt(0.0, 1.0);
    m_fade->setKeyValueAt(0.5, 1.0);
    m_fade->setKeyValueAt(1.0, 0.0);
    connect(m_fade, SIGNAL(finished()), this, SLOT(slotTimeOver()));
    m_fade->start();
}

QVGuideScene::~QVGuideScene()
{
    // The fade has no parent and animates an item of this scene: it goes first.
    m_fade->disconnect(this);
    delete m_fade;
}

void QVGuideScene::resize(int w, int h)
{
    setSceneRect(0, 0, w, h);
    resizeChildren();
}

void QVGuideScene::resizeChildren()
{
    m_bottomItem->resizeChildren();
    const QRectF rect = sceneRect();
    m_dotsItem->resize(rect.width(), 30);
    m_dotsItem->setPos(0, rect.height() - 50);
}

void QVGuideScene::myKeyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_bottomItem->keyEnter();
        break;
    case Qt::Key_Right:
        m_bottomItem->keyRight();
        break;
    case Qt::Key_Left:
        m_bottomItem->keyLeft();
        break;
    default:
        QGraphicsScene::keyPressEvent(event);
        break;
    }
}

void QVGuideScene::slotTimeOver()
{
    emit guideOver();
}

void QVGuideScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_dragged) {
        m_dragged = m_bottomItem;
        m_lastPos = event->scenePos();
    }
    QGraphicsScene::mousePressEvent(event);
}

void QVGuideScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_dragged == m_bottomItem) {
        m_bottomItem->movePoint(event->scenePos().x() - m_lastPos.x());
        m_lastPos = event->scenePos();
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void QVGuideScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_dragged) {
        m_bottomItem->moveEnd();
        m_dragged = nullptr;
        m_lastPos = QPointF(0, 0);
    }
    QGraphicsScene::mouseReleaseEvent(event);
}
