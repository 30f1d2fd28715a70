/*
 * Shows a one-line banner that slides in from above its parent, rests and slides out again. A
 * request sets the text and restarts one position animation, whose end hides the widget.
 */
#include "ui/main/qvsendertip.h"

#include "ui/toolkit/qvuidatamanager.h"
#include "ui/toolkit/textfit.h"

#include <QPainter>
#include <QPropertyAnimation>

QVSenderTip::QVSenderTip(int w, int h, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(w, h);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_pAnimation = new QPropertyAnimation(this, "pos", this);
    m_pAnimation->setEasingCurve(QEasingCurve::Linear);
    m_pAnimation->setDuration(3600);
    // Of the 3600 ms, the first 360 slide the banner down from just above the edge, the next 2880
    // hold it at the top and the last 360 take it back up.
    m_pAnimation->setKeyValueAt(0.0, QPoint(0, -h));
    m_pAnimation->setKeyValueAt(0.1, QPoint(0, 0));
    m_pAnimation->setKeyValueAt(0.9, QPoint(0, 0));
    m_pAnimation->setKeyValueAt(1.0, QPoint(0, -h));
    connect(m_pAnimation, &QPropertyAnimation::finished, this, &QVSenderTip::showAniFinished);
}

void QVSenderTip::setDeviceName(const QString &text)
{
    m_strText = text;
    update();
}

void QVSenderTip::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

// Obeys the showHelpTipBar setting; mustShowSenderTip() shows the banner whatever that setting is.
void QVSenderTip::showSenderTip(QString name)
{
    if (!QVUIDataManager::GetInstance()->showHelpTipBar)
        return;
    mustShowSenderTip(name);
}

void QVSenderTip::mustShowSenderTip(QString str)
{
    // start() does nothing on a running animation, so without this stop a second tip would only
    // get what is left of the first one's time.
    if (m_pAnimation->state() == QAbstractAnimation::Running)
        m_pAnimation->stop();
    m_strText = str;
    update();
    hide();
    m_pAnimation->start();
    activateWindow();
    show();
}

void QVSenderTip::showAniFinished()
{
    hide();
}

void QVSenderTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_textFont);
    painter.setPen(Qt::white);
    // A long receiver name on a narrow screen takes a smaller size rather than
    // running past the window's edges; it keeps the title bar's margin from them.
    const int margin = QVUIDataManager::GetInstance()->titleMargin;
    toolkit::drawFittedText(&painter, QRectF(rect()).adjusted(margin, 0, -margin, 0), Qt::AlignCenter, m_strText);
}
