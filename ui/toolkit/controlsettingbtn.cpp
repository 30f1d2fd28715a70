/*
 * Draws one settings row and runs the part at its right, which setBtnMode() picks and builds: a
 * switch with a sliding knob, a status text moved by a timer, a line edit in a proxy, or an icon
 * shown while checked. btnClicked() changes m_checked, starts the slide and then emits the
 * signals, while setChecked() sets the same state silently. The track and the knob positions are
 * computed separately from the row size and must agree, so resize() renews both. The timer only
 * moves an offset, which paint() reads.
 */
#include "ui/toolkit/controlsettingbtn.h"

#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvscenelineedit.h"

#include <QFontMetrics>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimerEvent>

ControlSettingBlueBtn::ControlSettingBlueBtn(int w, int h, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_width(w)
    , m_height(h)
{
}

QRectF ControlSettingBlueBtn::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

QPainterPath ControlSettingBlueBtn::shape() const
{
    return QPainterPath();
}

void ControlSettingBlueBtn::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 255));
    painter->drawEllipse(boundingRect());
}

void ControlSettingBlueBtn::resize(int w, int h)
{
    // The scene must hear of a new bounding rectangle before it changes, or its index and the old
    // painted area go stale.
    prepareGeometryChange();
    m_width = w;
    m_height = h;
    update();
}

ControlSettingBtn::ControlSettingBtn(int w, int h, const QString &title, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_width(w)
    , m_height(h)
    , m_titleText(title)
{
    setFlag(QGraphicsItem::ItemIsFocusable);
}

ControlSettingBtn::~ControlSettingBtn()
{
    if (m_scrollTimerId)
        killTimer(m_scrollTimerId);
}

QRectF ControlSettingBtn::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

int ControlSettingBtn::type() const
{
    // Lets code that holds a plain QGraphicsItem recognise a row before casting it.
    return ControlSettingBtnType;
}

// Builds a pill from two circles of diameter H / 2 and a square reaching from one centre to the
// other. In a row of 400 by 80 the circles start at x 340 and 300 and the square at 320, all with
// top 20 and side 40.
void ControlSettingBtn::buildTrack()
{
    const double W = m_width;
    const double H = m_height;
    const int top = int(H / 4);
    const int side = int(H / 2);
    QPainterPath path;
    // The three shapes overlap; the default odd-even rule would leave holes where they do.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(int(W - 20 - H / 2), top, side, side);
    path.addEllipse(int(W - 20 - H), top, side, side);
    path.addRect(int(W - 20 - 3 * H / 4), top, side, side);
    m_trackPath = path;
}

// Gives the knob's top left corner, 2 px inside the circle at the chosen end. A row of 400 by 80
// gives (342, 22) for on and (302, 22) for off, with a knob of 36 px.
QPointF ControlSettingBtn::knobPos(bool on) const
{
    const double W = m_width;
    const double H = m_height;
    return on ? QPointF(W - 20 - H / 2 + 2, H / 4 + 2) : QPointF(W - 20 - H + 2, H / 4 + 2);
}

void ControlSettingBtn::placeLineEdit()
{
    // The field and its proxy are created together in setBtnMode(), so this test covers both
    // pointers.
    if (!m_lineEdit)
        return;
    m_lineEdit->setFixedSize(int(m_width / 2), int(m_height));
    m_proxy->setPos(m_width / 2 - 10, 0);
}

// The knob, the field and a loaded picture are built once: a repeated call with the same mode
// ignores the new value for them, and later changes go through setChecked() or lineEdit(). The
// status text is taken over on each call.
void ControlSettingBtn::setBtnMode(int mode, const QVariant &value)
{
    m_btnMode = mode;
    switch (mode) {
    case Mode_Switch:
        if (m_trackPath.isEmpty())
            buildTrack();
        if (!m_knob) {
            const int side = int(m_height / 2 - 4);
            m_knob = new ControlSettingBlueBtn(side, side, this);
            m_checked = value.toBool();
            m_knob->setPos(knobPos(m_checked));
            m_knob->setVisible(true);
            // QGraphicsObject offers pos as a property, which lets the animation move the knob by
            // name, in the row's coordinates.
            m_knobAnimation = new QPropertyAnimation(m_knob, "pos", this);
            m_knobAnimation->setEasingCurve(QEasingCurve::Linear);
            m_knobAnimation->setDuration(300);
        }
        break;
    case Mode_Status:
        m_statueText = value.toString();
        restartScroll();
        break;
    case Mode_LineEdit:
        if (!m_proxy) {
            m_proxy = new QGraphicsProxyWidget(this);
            // Made without a parent, because a proxy accepts only a top-level widget; setWidget()
            // then passes ownership to the proxy.
            m_lineEdit = new QVSceneLineEdit;
            connect(m_lineEdit, &QVSceneLineEdit::editingFinished, this, &ControlSettingBtn::onEditFinished);
            m_lineEdit->setStyleSheet(QStringLiteral("background: transparent;border:0px"));
            m_lineEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_lineEdit->setFont(m_font);
            m_lineEdit->setText(value.toString());
            m_lineEdit->setBeUpper(false);
            // Applies a disableInput() call that came before the field existed.
            m_lineEdit->setEnabled(m_inputEnabled);
            m_proxy->setWidget(m_lineEdit);
            placeLineEdit();
        }
        break;
    case Mode_Icon:
        // A path that failed to load leaves the pixmap null, so a later call tries again.
        if (m_iconPixmap.isNull())
            m_iconPixmap = toolkit::loadPicture(value.toString());
        break;
    default:
        break;
    }
    update();
}

void ControlSettingBtn::btnClicked()
{
    // The slide starts at an end of the track, not at the knob's present place, so a click in
    // mid-slide would make the knob jump. Clicks are therefore dropped while it runs.
    if (m_knobAnimation && m_knobAnimation->state() == QAbstractAnimation::Running)
        return;

    if (m_btnMode == Mode_Icon) {
        // An icon row acts like a radio button: a click can only turn it on, and a click on a
        // checked row emits nothing. Turning it off takes setChecked(false).
        if (m_checked)
            return;
        m_checked = true;
        update();
    } else {
        m_checked = !m_checked;
        if (m_showRedPoint)
            m_showChecking = true;
        update();
    }

    if (m_knobAnimation) {
        // The slide runs between whole pixels, each coordinate truncated (toPoint() would round).
        const auto truncated = [](const QPointF &p) { return QPoint(int(p.x()), int(p.y())); };
        // m_checked already holds the new state, so its negation names the end the knob is
        // leaving.
        m_knobAnimation->setStartValue(truncated(knobPos(!m_checked)));
        m_knobAnimation->setEndValue(truncated(knobPos(m_checked)));
        m_knobAnimation->start(QAbstractAnimation::KeepWhenStopped);
    }

    // Emitted last, so a slot can read the new state or, in a switch row, call setChecked() to
    // stop the slide and put the knob back.
    emit statueChanged(m_checked);
    emit checked(this);
}

// Emits neither statueChanged() nor checked(), so a handler of those signals can call it without
// starting a loop.
void ControlSettingBtn::setChecked(bool checked)
{
    m_checked = checked;
    if (m_btnMode == Mode_Switch && m_knob) {
        // A running slide would carry the knob back to the old end.
        if (m_knobAnimation)
            m_knobAnimation->stop();
        m_knob->setPos(knobPos(m_checked));
    }
    update();
}

void ControlSettingBtn::resize(int w, int h)
{
    prepareGeometryChange();
    m_width = w;
    m_height = h;
    if (!m_trackPath.isEmpty())
        buildTrack();
    if (m_knob) {
        // The same formula as in setBtnMode(); change both together, or the 2 px rim around the
        // knob is lost.
        const int side = int(m_height / 2 - 4);
        m_knob->resize(side, side);
        // The slide's end values belong to the old size and would carry the knob to the wrong
        // place.
        if (m_knobAnimation)
            m_knobAnimation->stop();
        m_knob->setPos(knobPos(m_checked));
    }
    placeLineEdit();
    // The room for the status text has changed, so scrolling begins anew. If the text fits, as an
    // empty one does, the first tick ends the timer.
    restartScroll();
}

void ControlSettingBtn::setWidth(int w)
{
    resize(w, int(m_height));
}

void ControlSettingBtn::setHeight(int h)
{
    resize(int(m_width), h);
}

void ControlSettingBtn::setFont(const QFont &font)
{
    m_font = font;
    if (m_lineEdit)
        m_lineEdit->setFont(m_font);
    update();
}

void ControlSettingBtn::setTitleText(const QString &text)
{
    m_titleText = text;
    update();
}

void ControlSettingBtn::setTitleTextColor(const QColor &color)
{
    m_titleTextColor = color;
    update();
}

void ControlSettingBtn::setStatueText(const QString &text)
{
    m_statueText = text;
    update();
}

void ControlSettingBtn::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ControlSettingBtn::setTextLeftSpace(int space)
{
    m_textLeftSpace = space;
    update();
}

void ControlSettingBtn::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void ControlSettingBtn::setShowBorder(bool show)
{
    m_showBorder = show;
    update();
}

void ControlSettingBtn::setBorderRound(int round)
{
    m_borderRound = round;
    update();
}

void ControlSettingBtn::setBackgroundTransparent(bool transparent)
{
    m_backgroundTransparent = transparent;
    update();
}

void ControlSettingBtn::showRedPoint(bool show)
{
    m_showRedPoint = show;
    // Without this the overlay would come back by itself the next time the red point is turned on.
    if (!show)
        m_showChecking = false;
    update();
}

void ControlSettingBtn::showChecking(bool show)
{
    m_showChecking = show;
    update();
}

void ControlSettingBtn::disableInput(bool flag)
{
    m_inputEnabled = !flag;
    if (!m_lineEdit)
        return;
    // Let go of the focus while still enabled, so the edit so far is reported.
    // Through the proxy: it passes the focus-out on to the field.
    if (!m_inputEnabled && m_lineEdit->hasFocus())
        m_proxy->clearFocus();
    m_lineEdit->setEnabled(m_inputEnabled);
}

void ControlSettingBtn::onFocused(bool)
{
    if (!m_lineEdit || !m_inputEnabled)
        return;
    // The scene sends keys to its focus item, so the proxy has to hold the focus before the field
    // inside it can receive them.
    m_proxy->setFocus(Qt::OtherFocusReason);
    m_lineEdit->setFocus(Qt::OtherFocusReason);
}

void ControlSettingBtn::onEditFinished()
{
    emit editFinished(m_lineEdit->text());
}

void ControlSettingBtn::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mousePressEvent(event);
    // The row gives up its own focus first; where there is no field, or input is blocked,
    // onFocused() returns and nothing is focused.
    clearFocus();
    onFocused(true);
}

void ControlSettingBtn::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    clearFocus();
}

// The status text is given half the row; a longer one scrolls.
int ControlSettingBtn::statusFitWidth() const
{
    return int(m_width / 2);
}

void ControlSettingBtn::restartScroll()
{
    // timerEvent() knows only the latest id, so an older timer left alive would go on ticking
    // unheeded.
    if (m_scrollTimerId)
        killTimer(m_scrollTimerId);
    m_scrollTimerId = startTimer(500, Qt::CoarseTimer);
    // Direction -1 raises the offset and moves the text left, 1 lowers it again, and 0 means at
    // rest.
    m_scrollDirection = -1;
    m_scrollOffset = 0;
    update();
}

// Each tick shifts the text by one character, and the direction turns once the remaining text is
// narrower than the room. With 12 characters of 10 px and 80 px of room, offset 5 leaves 70 px and
// turns it back.
void ControlSettingBtn::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_scrollTimerId) {
        QGraphicsObject::timerEvent(event);
        return;
    }
    const QFontMetrics metrics(m_font);
    const int full = metrics.horizontalAdvance(m_statueText);
    const int half = statusFitWidth();

    if (m_scrollDirection == -1)
        ++m_scrollOffset;
    else if (m_scrollDirection == 1)
        --m_scrollOffset;
    else
        m_scrollOffset = 0;

    // On the way back the offset reaches -1 for one tick before it turns, hence the clamp here and
    // in paint().
    const int rest = metrics.horizontalAdvance(m_statueText.mid(qMax(0, m_scrollOffset)));
    if (full <= half || half <= 0) {
        // Fits (also exactly), or there is no room at all: no timer.
        m_scrollDirection = 0;
        killTimer(m_scrollTimerId);
        m_scrollTimerId = 0;
        m_scrollOffset = 0;
    } else if (rest < half && m_scrollDirection == -1) {
        m_scrollDirection = 1;
    } else if (m_scrollOffset < 0 && m_scrollDirection == 1) {
        m_scrollDirection = -1;
    }
    update();
}

void ControlSettingBtn::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double W = m_width;
    const double H = m_height;
    const QRectF bounds = boundingRect();
    painter->setRenderHints(QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    if (!m_backgroundTransparent) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_backgroundColor);
        painter->drawRoundedRect(bounds, m_borderRound, m_borderRound);
    }

    painter->setPen(QPen(m_borderColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    if (m_showBorder)
        painter->drawRect(bounds);

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(m_titleTextColor);
    painter->setFont(m_font);
    painter->drawText(QRectF(m_textLeftSpace, 0, W, H), Qt::AlignLeft | Qt::AlignVCenter, m_titleText);

    if (m_btnMode == Mode_Switch) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_checked ? QColor(68, 169, 255, 255) : QColor(148, 148, 148, 255));
        painter->drawPath(m_trackPath);
    } else if (m_btnMode == Mode_Status) {
        painter->setPen(m_titleTextColor);
        const int full = QFontMetrics(m_font).horizontalAdvance(m_statueText);
        // Uses the same limit as timerEvent(): a wider text is cut at its start by the offset and
        // aligned left, while one that fits is shown whole, aligned right.
        if (full > statusFitWidth()) {
            painter->drawText(QRect(int(W / 2 - 20), 0, int(W / 2), int(H)), Qt::AlignLeft | Qt::AlignVCenter,
                              m_statueText.mid(qMax(0, m_scrollOffset)));
        } else {
            painter->drawText(QRectF(W / 2 - 20, 0, W / 2, H), Qt::AlignRight | Qt::AlignVCenter, m_statueText);
        }
        if (m_showRedPoint) {
            painter->setPen(Qt::red);
            painter->setBrush(Qt::red);
            painter->drawEllipse(QRectF(112, 7, 16, 16));
        }
    } else if (m_btnMode == Mode_Icon && m_checked && !m_iconPixmap.isNull()) {
        // In a row of 400 by 80 the icon is 40 px square at (310, 20).
        painter->drawPixmap(QRect(int(W - 10 - H), int(H / 4), int(H / 2), int(H / 2)), m_iconPixmap);
    }

    // Drawn last so that it dims the whole row. Both flags are needed: showChecking(true) shows
    // nothing without the red point.
    if (m_showRedPoint && m_showChecking) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 150));
        painter->drawRect(bounds);
        painter->setPen(Qt::white);
        painter->drawText(bounds, Qt::AlignCenter, tr("Downloading in background"));
    }
}
