/*
 * Covers the primary screen with a dimmed dialog and draws a message box at its centre: the title
 * in the top sixth, the content in the middle four and child widgets as buttons in the last.
 * Painting, hit testing and button placement all start from boxRect(), so they stay aligned. A
 * release on a button, or Enter for the focused one, sends its id to slotBtnClicked(), which emits
 * it and ends the dialog with it; a release outside the box ends it with -1. The arrow keys move
 * the focus round the row.
 */
#include "ui/toolkit/qvcontrolexmessagebox.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>

QvControlEXMessageBoxBtn::QvControlEXMessageBoxBtn(int w, int h, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_btnText(text)
{
    setFixedSize(w, h);
    setStyleSheet(QStringLiteral(
        "QWidget{ background-color:rgba(0,0,0,0)}\n"
        "QWidget:focus{ background-color:rgba(41,171,226,204)}\n"
        "QWidget:hover{ background-color:rgba(41,171,226,204);color:rgba(255,255,255,255)}"));
}

void QvControlEXMessageBoxBtn::setBtnText(const QString &text)
{
    m_btnText = text;
    update();
}

void QvControlEXMessageBoxBtn::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void QvControlEXMessageBoxBtn::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

void QvControlEXMessageBoxBtn::reSizeWindow(int w, int h)
{
    setFixedSize(w, h);
}

void QvControlEXMessageBoxBtn::doClicked()
{
    emit btnClicked(m_signalID);
}

void QvControlEXMessageBoxBtn::mouseReleaseEvent(QMouseEvent *)
{
    // The base handler is not called, so the event stays accepted and does not travel on to the
    // dialog's release handler.
    emit btnClicked(m_signalID);
}

void QvControlEXMessageBoxBtn::paintEvent(QPaintEvent *event)
{
    {
        // A QWidget subclass shows its style sheet background only if it draws this primitive
        // itself; the hover and focus colours depend on it. The inner block ends this painter
        // before a second one opens on the same widget.
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    QWidget::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // An invalid colour, such as a default-constructed QColor, falls back to black.
    painter.setPen(m_textColor.isValid() ? m_textColor : QColor(Qt::black));
    painter.setFont(m_textFont);
    painter.drawText(rect(), Qt::AlignCenter, m_btnText);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(Qt::yellow), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRect(10, 10, width() - 20, height() - 20), 10, 10);
    }
}

QVControlEXMessageBox::QVControlEXMessageBox(int w, int h, QWidget *parent)
    : QDialog(parent)
    , m_boxWidth(w)
    , m_boxHeight(h)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Must come first, as the fixed size and the box position are computed from the fields it
    // fills.
    readScreenSize();
    setFixedSize(m_screenWidth, m_screenHeight);
    setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0,80);"));
}

void QVControlEXMessageBox::readScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the size becomes 0 by 0.
    const QRect geometry = screen ? screen->geometry() : QRect();
    m_screenWidth = geometry.width();
    m_screenHeight = geometry.height();
}

QRect QVControlEXMessageBox::boxRect() const
{
    return QRect((m_screenWidth - m_boxWidth) / 2, (m_screenHeight - m_boxHeight) / 2, m_boxWidth, m_boxHeight);
}

QPoint QVControlEXMessageBox::buttonPos(int index, int count) const
{
    const QRect box = boxRect();
    // Multiplying before dividing keeps rounding errors from adding up: a box 400 wide with 3
    // buttons gives offsets 0, 133 and 266. The count must not be 0, which both callers ensure.
    return QPoint(box.left() + (m_boxWidth * index) / count, box.top() + (5 * m_boxHeight) / 6);
}

void QVControlEXMessageBox::setTitleText(const QString &text)
{
    m_titleText = text;
    update();
}

void QVControlEXMessageBox::setConText(const QString &text)
{
    m_contentText = text;
    update();
}

void QVControlEXMessageBox::setTextColor(Text_Pos pos, const QColor &color)
{
    switch (pos) {
    case TextPos_Title:
        m_titleColor = color;
        break;
    case TextPos_Content:
        m_contentColor = color;
        break;
    case TextPos_Button:
        m_buttonColor = color;
        break;
    }
    update();
}

void QVControlEXMessageBox::setTextFont(Text_Pos pos, const QFont &font)
{
    switch (pos) {
    case TextPos_Title:
        m_titleFont = font;
        break;
    case TextPos_Content:
        m_contentFont = font;
        break;
    case TextPos_Button:
        m_buttonFont = font;
        // The buttons draw their own labels, so existing ones must be handed the font; setBtn()
        // gives it to new ones.
        for (QvControlEXMessageBoxBtn *button : qAsConst(m_buttons))
            button->setTextFont(font);
        break;
    }
}

void QVControlEXMessageBox::setBtn(const QStringList &labels)
{
    const int n = labels.size();
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i) {
        auto *button = new QvControlEXMessageBoxBtn(m_boxWidth / n, m_boxHeight / 6, labels.at(i), this);
        connect(button, &QvControlEXMessageBoxBtn::btnClicked, this, &QVControlEXMessageBox::slotBtnClicked);
        button->setTextColor(m_buttonColor);
        button->setTextFont(m_buttonFont);
        // The label's index becomes the button's id and thereby the dialog's result. Two labels
        // give 0 and 1, which are also the values of QDialog::Rejected and Accepted, so read the
        // result as an index.
        button->setSignalID(i);
        button->move(buttonPos(i, n));
        m_buttons.append(button);
    }
}

void QVControlEXMessageBox::reSizeWindow(int w, int h)
{
    readScreenSize();
    m_boxWidth = w;
    m_boxHeight = h;
    const int n = m_buttons.size();
    for (int i = 0; i < n; ++i) {
        // With no buttons the loop body does not run, so the division by n is not reached.
        m_buttons.at(i)->reSizeWindow(w / n, h / 6);
        m_buttons.at(i)->move(buttonPos(i, n));
    }
    update();
}

void QVControlEXMessageBox::slotBtnClicked(int id)
{
    // Emitted before done(), so listeners learn the choice before the dialog closes.
    emit btnClicked(id);
    done(id);
}

void QVControlEXMessageBox::focusButton(int index)
{
    m_focusIndex = index;
    // The index must be valid, since at() does no wrapping; both key handlers wrap it first.
    m_buttons.at(index)->setFocus(Qt::OtherFocusReason);
}

void QVControlEXMessageBox::doKeyLeft()
{
    const int n = m_buttons.size();
    if (n == 0)
        return;
    // An index of 0 or below wraps to the last button: with 3 buttons, 0 leads to 2 and 2 to 1.
    focusButton(m_focusIndex <= 0 ? n - 1 : m_focusIndex - 1);
}

void QVControlEXMessageBox::doKeyRight()
{
    const int n = m_buttons.size();
    if (n == 0)
        return;
    // With 3 buttons, 2 becomes 3 and wraps to 0, while an index of -1 leads to the first button.
    int next = m_focusIndex + 1;
    if (next >= n)
        next = 0;
    if (next < 0)
        next = n - 1;
    focusButton(next);
}

void QVControlEXMessageBox::doKeyEnter()
{
    // The range test also covers an empty list and an index that points at no button.
    if (m_focusIndex >= 0 && m_focusIndex < m_buttons.size())
        m_buttons.at(m_focusIndex)->doClicked();
}

void QVControlEXMessageBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        doKeyEnter();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        doKeyLeft();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        doKeyRight();
        break;
    default:
        // Other keys keep the behaviour of QDialog, such as Escape calling reject().
        QDialog::keyPressEvent(event);
        break;
    }
}

void QVControlEXMessageBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->localPos().toPoint();
    const QRect box = boxRect();
    const int left = box.left();
    const int top = box.top();
    // The box is centred, so its right and bottom edges mirror left and top. A box 600 wide on a
    // screen of 1920 has left 660 and right 1260, and a release exactly on either edge counts as
    // outside.
    if (p.x() <= left || p.x() >= m_screenWidth - left || p.y() <= top || p.y() >= m_screenHeight - top)
        done(-1);
}

void QVControlEXMessageBox::paintEvent(QPaintEvent *)
{
    const QRect box = boxRect();
    const int left = box.left();
    const int top = box.top();
    const int s = m_boxHeight / 6;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The text margins are divided by this ratio to keep their size in physical pixels: 50 becomes
    // 25 at ratio 2.
    const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;

    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(0, 0, 0, 120));
    painter.fillRect(box, QColor(240, 240, 240, 255));

    painter.setPen(m_titleColor.isValid() ? m_titleColor : QColor(Qt::black));
    painter.setFont(m_titleFont);
    painter.drawText(QRect(left + int(10 / dpr), top, m_screenWidth, s), Qt::AlignLeft | Qt::AlignVCenter,
                     m_titleText);

    painter.setPen(Qt::NoPen);
    // White over the grey box leaves grey strips for title and buttons. In a box 300 high it
    // covers 50 to 250, and the buttons start at 250.
    painter.fillRect(QRect(left, top + s, m_boxWidth, (4 * m_boxHeight) / 6), Qt::white);

    painter.setPen(m_contentColor.isValid() ? m_contentColor : QColor(Qt::black));
    painter.setFont(m_contentFont);
    painter.drawText(QRect(left + int(50 / dpr), top + s, m_boxWidth - int(100 / dpr), (2 * m_boxHeight) / 3),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_contentText);

    painter.setPen(QPen(QColor(200, 200, 200, 255), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int buttonTop = top + (5 * m_boxHeight) / 6;
    painter.drawLine(left, top + s, left + m_boxWidth, top + s);
    painter.drawLine(left, buttonTop, left + m_boxWidth, buttonTop);
    // The middle of the screen is also that of the box, so with two buttons the line falls between
    // them.
    if (m_buttons.size() >= 2)
        painter.drawLine(m_screenWidth / 2, buttonTop, m_screenWidth / 2, buttonTop + (5 * s) / 6);
}
