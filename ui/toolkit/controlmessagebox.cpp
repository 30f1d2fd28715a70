/*
 * Paints a screen-sized dimming layer with a title near its middle and, from progress 0 on, a thin
 * bar below it. The setters store a value and ask for a repaint, so drawing waits for
 * paintEvent(). Mouse releases are tested against a strip of a centred box that is not drawn
 * itself; the column hit is emitted by index and the widget hides. Progress 100 hides it as well.
 */
#include "ui/toolkit/controlmessagebox.h"

#include "ui/toolkit/qvuidatamanager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

ControlMessageBox::ControlMessageBox(int w, int h, QWidget *parent)
    : QWidget(parent)
    , m_boxWidth(w)
    , m_boxHeight(h)
    , m_pHideTimer(new QTimer(this))
{
    // Exactly frameless: with a parent it stays a child widget at the parent's origin.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    setFixedSize(ui->screenWidth, ui->screenHeight);
    m_pHideTimer->setSingleShot(true);
    connect(m_pHideTimer, SIGNAL(timeout()), this, SLOT(hideTimeOut()));
}

void ControlMessageBox::setTitleText(const QString &text)
{
    m_titleText = text;
    update();
}

void ControlMessageBox::setContextText(const QString &text)
{
    m_contextText = text;
    update();
}

void ControlMessageBox::setResultList(const QStringList &list)
{
    m_resultList = list;
    update();
}

void ControlMessageBox::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

void ControlMessageBox::setProgress(int progress)
{
    // A value outside 0 to 100 is dropped and the last one stays, so the initial -1, which means
    // no bar, cannot be set again here.
    if (progress >= 0 && progress <= 100)
        m_progress = progress;
    update();
    if (m_progress == 100)
        hide();
}

void ControlMessageBox::hideTimeOut()
{
    emit hideWindow();
    hide();
}

void ControlMessageBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
}

void ControlMessageBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_resultList.isEmpty())
        return;
    const QPoint p = event->localPos().toPoint();
    const int top = (height() - m_boxHeight) / 2;
    // Only the lowest fifth of the box counts: a box 300 high in a window 1080 high has top 390
    // and takes y from 630 to 690.
    if (p.y() < top + (m_boxHeight / 5) * 4 || p.y() > top + m_boxHeight)
        return;
    const int n = m_resultList.size();
    const int column = m_boxWidth / n;
    const int left = (width() - m_boxWidth) / 2;
    for (int i = 0; i < n; ++i) {
        // The first column whose right edge lies beyond x wins: 400 px and 3 results give 133 px
        // columns, so left + 140 is index 1.
        if (left < p.x() && p.x() < left + (i + 1) * column) {
            emit Clicked(i);
            hide();
            return;
        }
    }
}

void ControlMessageBox::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(0, 0, 0, m_transparent ? 1 : 128));

    painter.setPen(QColor(255, 255, 255, 255));
    QFont titleFont = font();
    titleFont.setPixelSize(30);
    painter.setFont(titleFont);
    painter.drawText(QRect(0, H / 2 - 60, W, 50), Qt::AlignCenter, m_titleText);

    if (m_progress >= 0) {
        const int length = W > H ? W / 3 : int(W * 0.8);
        const int x = (W - length) / 2;
        const int y = H / 2;
        painter.setPen(Qt::NoPen);
        painter.fillRect(QRect(x, y, length, 2), QColor(255, 255, 255, 255));
        painter.fillRect(QRect(x, y, m_progress * length / 100, 2), QColor(41, 171, 226, 255));
    }
}
