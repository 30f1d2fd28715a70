/*
 * Paints a light blue bar with a centred title and holds two buttons, whose clicks leave as
 * sigToBack and sigToClose. Measures, fonts and colours are read from QVUIDataManager once, in the
 * constructor. The setters change members and call update(), and paintEvent draws the bar from
 * those members.
 */
#include "ui/pages/qvphotoviewtitlebar.h"

#include "ui/toolkit/controlbutton.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>

QVPhotoViewTitleBar::QVPhotoViewTitleBar(QWidget *parent)
    : QWidget(parent)
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const QString skin = QVUIDataManager::getAppPath() + QStringLiteral("/skin/");
    const int barHeight = ui->titleButtonHeight;
    setFixedHeight(barHeight);
    const int buttonWidth = int(ui->titleButtonWidth / qGuiApp->devicePixelRatio());
    const int buttonHeight = ui->titleButtonHeight;
    // Both heights come from titleButtonHeight, so this is 0; it centres the buttons should the
    // two ever differ.
    const int buttonTop = (barHeight - buttonHeight) / 2;

    m_pBackBtn = new ControlButton(buttonWidth, buttonHeight, skin + QStringLiteral("icon_back.png"), tr("Back"), this);
    m_pBackBtn->setTextFont(ui->titleFont, ui->titleTextColor);
    m_pBackBtn->move(ui->titleMargin, buttonTop);
    connect(m_pBackBtn, &ControlButton::clicked, this, &QVPhotoViewTitleBar::sigToBack);

    m_pCloseBtn = new ControlButton(buttonWidth, buttonHeight, skin + QStringLiteral("icon_cancel_share.png"),
                                    QString(), this);
    m_pCloseBtn->setTextFont(ui->titleFont, ui->titleTextColor);
    // This is the place of the Back button; resizeEvent moves the close button to the right edge.
    m_pCloseBtn->move(ui->titleMargin, buttonTop);
    connect(m_pCloseBtn, &ControlButton::clicked, this, &QVPhotoViewTitleBar::sigToClose);
    m_pCloseBtn->hide();

    QFont font = ui->titleFont;
    // A button height of 40 gives 16 pixel text. The lower bound is there because a pixel size has
    // to be above zero.
    font.setPixelSize(qMax(1, int(0.4 * ui->titleButtonHeight)));
    m_pBackBtn->setTextFont(font);
    m_titleFont = font;
    m_titleText = tr("Albums");
    m_titleColor = ui->titleTextColor;
    m_nBackgroundAlpha = 255;
}

void QVPhotoViewTitleBar::retranslateUi()
{
    m_titleText = tr("Albums");
    // The close button has an empty text, so Back is the only button to translate again.
    m_pBackBtn->setText(tr("Back"));
    update();
}

void QVPhotoViewTitleBar::setBackgroudAlpha(int a)
{
    // QColor accepts alpha from 0 to 255 and turns invalid beyond it, so 300 becomes 255 and -5
    // becomes 0.
    m_nBackgroundAlpha = qBound(0, a, 255);
    update();
}

void QVPhotoViewTitleBar::setShowCloseBtn(bool bShow)
{
    m_pCloseBtn->setVisible(bShow);
}

void QVPhotoViewTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // The alpha lets what lies behind the bar show through: 204, as the photo view sets it, is 80
    // percent opaque.
    painter.setBrush(QColor(84, 188, 232, m_nBackgroundAlpha));
    painter.drawRect(rect());
    painter.setPen(m_titleColor);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(m_titleFont);
    painter.drawText(rect(), Qt::AlignCenter, m_titleText);
}

void QVPhotoViewTitleBar::resizeEvent(QResizeEvent *event)
{
    // In an 800 wide bar a 60 wide button lands at x = 740, flush with the right edge.
    m_pCloseBtn->move(event->size().width() - m_pCloseBtn->width(), (height() - m_pCloseBtn->height()) / 2);
    QWidget::resizeEvent(event);
}
