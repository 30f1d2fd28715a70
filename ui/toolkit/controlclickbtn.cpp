/*
 * Draws a button item as an ellipse or rectangle with either a picture or a title in it, and sends
 * a stored text when btnClicked() is called. Mouse and hover handlers change only the highlight,
 * which together with the ellipse setting picks the background. The text to send is fixed by
 * setSignalsType(), apart from the title that is painted.
 */
#include "ui/toolkit/controlclickbtn.h"

#include "ui/toolkit/picture.h"

#include <QPainter>
#include <QPixmap>

ControlClickBtn::ControlClickBtn(int w, int h, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_rect(0, 0, w, h)
{
    // Graphics items get no hover events by default, and the highlight under the pointer depends
    // on them.
    setAcceptHoverEvents(true);
}

ControlClickBtn::~ControlClickBtn()
{
    delete m_pPixmap;
}

QRectF ControlClickBtn::boundingRect() const
{
    return m_rect;
}

int ControlClickBtn::type() const
{
    return ControlClickBtnType;
}

void ControlClickBtn::resize(int w, int h)
{
    prepareGeometryChange();
    m_rect.setSize(QSizeF(w, h));
    update();
}

void ControlClickBtn::setWidth(int w)
{
    // The cast loses nothing, since m_rect is only ever sized from whole numbers.
    resize(w, int(m_rect.height()));
}

void ControlClickBtn::setHeight(int h)
{
    resize(int(m_rect.width()), h);
}

void ControlClickBtn::setEnableBgEllipse(bool enable)
{
    m_enableBgEllipse = enable;
    update();
}

void ControlClickBtn::setTitleText(const QString &text)
{
    m_titleText = text;
    update();
}

void ControlClickBtn::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

void ControlClickBtn::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void ControlClickBtn::setImage(const QString &path)
{
    // The item owns its picture, so the old one is freed before it is replaced. From here on
    // paint() no longer draws the title, even if the new picture fails to load.
    delete m_pPixmap;
    m_pPixmap = new QPixmap(toolkit::loadPicture(path));
    update();
}

void ControlClickBtn::setSignalsType(int type)
{
    // The title is copied now, so with -1 this has to follow setTitleText(), and again after each
    // change of title. A type of 3 sends "3"; before the first call the text is empty.
    m_signalsText = type == -1 ? m_titleText : QString::number(type);
}

void ControlClickBtn::btnClicked()
{
    emit clicked(m_signalsText);
}

void ControlClickBtn::setFocus()
{
    m_focused = !m_focused;
    update();
}

void ControlClickBtn::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    // The base handler is not called because it would ignore the press on an item that is neither
    // movable nor selectable, and the scene would then not send this item the release.
    m_highlighted = true;
    update();
}

void ControlClickBtn::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_highlighted = false;
    update();
    QGraphicsItem::mouseReleaseEvent(event);
}

void ControlClickBtn::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_highlighted = true;
    update();
}

void ControlClickBtn::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_highlighted = false;
    update();
}

void ControlClickBtn::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF B = boundingRect();
    const QColor outline(203, 203, 203, 255);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // Highlight and ellipse give four cases: blue with an outline, the hover colour, white with an
    // outline, or neither pen nor brush, in which case the rectangle drawn below leaves no trace.
    if (m_highlighted && m_enableBgEllipse) {
        painter->setPen(outline);
        painter->setBrush(QColor(0, 152, 203, 255));
    } else if (m_highlighted) {
        painter->setBrush(m_hoverBackgroundColor);
    } else if (m_enableBgEllipse) {
        painter->setPen(outline);
        painter->setBrush(QColor(255, 255, 255, 255));
    } else {
        painter->setBrush(Qt::NoBrush);
    }
    if (m_enableBgEllipse)
        painter->drawEllipse(B);
    else
        painter->drawRect(B);

    painter->setPen(outline);
    if (m_pPixmap) {
        // A picture that failed to load leaves the button blank.
        if (m_pPixmap->isNull())
            return;
        // The picture is fitted into half the width and half the height: a 64 x 64 picture on a
        // 100 x 40 button has 50 x 20 to fill, becomes 20 x 20 and is drawn at x = 40, y = 10.
        const QSizeF scaled = QSizeF(m_pPixmap->size()).scaled(B.width() * 0.5, B.height() * 0.5,
                                                               Qt::KeepAspectRatio);
        const QSize fitted(int(scaled.width()), int(scaled.height()));
        const int x = int((B.width() - fitted.width()) * 0.5);
        const int y = int((B.height() - fitted.height()) * 0.5);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(QRect(x, y, fitted.width(), fitted.height()), *m_pPixmap);
        return;
    }
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(m_textFont);
    painter->setPen(m_textColor);
    painter->drawText(B, Qt::AlignCenter, m_titleText);
}
