/*
 * Builds and paints the window's top strip, and moves a key focus of its own among the strip's
 * buttons. The layout held in m_nBarType decides both which buttons are shown and how left and
 * right keys walk them. A walk that runs off either end hands the key event to the neighbouring
 * widget through a signal. Mouse clicks and the enter key both end in a button's clicked signal,
 * so they share the same slots, which pass the request on as signals of the bar.
 */
#include "ui/main/qvtitlebar.h"

#include "core/qvoemconfig.h"
#include "stats/cybehaviorlib.h"
#include "ui/main/rowkeys.h"
#include "ui/toolkit/controlbutton.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

QVTitleBar::QVTitleBar(int w, int h, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(w, h);
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const QString skin = QVUIDataManager::getAppPath() + QStringLiteral("/skin/");
    const qreal d = qMax<qreal>(1.0, qApp->devicePixelRatio());

    m_pBackBtn = new ControlButton(int(ui->titleButtonWidth / d + 10), ui->titleButtonHeight,
                                   skin + QStringLiteral("icon_back.png"), tr("Back"), this);
    m_pBackBtn->setTextFont(ui->titleFont, ui->titleTextColor);
    m_pBackBtn->move(ui->titleMargin, (height() - m_pBackBtn->height()) / 2);
    m_pBackBtn->setObjectName(QStringLiteral("backButton"));
    connect(m_pBackBtn, &ControlButton::clicked, this, &QVTitleBar::onBackBtnClicked);

    m_pUpdateBtn = new ControlButton(ui->titleButtonHeight, ui->titleButtonHeight,
                                     skin + QStringLiteral("icon_update.png"), QString(), this);
    m_pUpdateBtn->setTextFont(ui->titleFont, ui->titleTextColor);
    m_pUpdateBtn->move(width() - m_pUpdateBtn->width(), (height() - ui->titleRightButtonWidth) / 2);
    m_pUpdateBtn->setObjectName(QStringLiteral("updateButton"));
    connect(m_pUpdateBtn, &ControlButton::clicked, this, &QVTitleBar::onUpdateBtnClicked);

    const int n = qMax(1, int(qApp->devicePixelRatio()));
    m_pLogoBtn = new ControlButton(ui->titleLogoWidth, ui->titleButtonHeight,
                                   skin + QVOEMConfig::GetInstance()->m_TitleIcon, QString(), this);
    // The logo is set up as a button but switched off here, so it serves as a picture at the left
    // edge.
    m_pLogoBtn->setBtnEnabled(false);
    m_pLogoBtn->setImageAlignment(Qt::AlignLeft);
    m_pLogoBtn->setTextFont(ui->titleBigFont, ui->titleTextColor);
    m_pLogoBtn->move(int(ui->titleMargin / n), (height() - m_pLogoBtn->height()) / 2);
    m_pLogoBtn->setObjectName(QStringLiteral("logoButton"));
    connect(m_pLogoBtn, &ControlButton::clicked, this, &QVTitleBar::onTitleBtnClicked);

    m_pPhotoBtn = new ControlButton(ui->titleButtonHeight, ui->titleButtonHeight,
                                    skin + QStringLiteral("photo_folder_icon.png"), QString(), this);
    m_pPhotoBtn->setTextFont(ui->titleFont, ui->titleTextColor);
    // Two button widths in from the right edge puts this button directly left of the update
    // button, as both are titleButtonHeight wide.
    m_pPhotoBtn->move(width() - 2 * m_pUpdateBtn->width(), (height() - ui->titleRightButtonWidth) / 2);
    m_pPhotoBtn->setObjectName(QStringLiteral("photoButton"));
    connect(m_pPhotoBtn, &ControlButton::clicked, this, &QVTitleBar::onOpenPhotoClicked);

    QFont font;
    // A titleButtonHeight of 36 gives int(14.4), so 14 pixels; the lower bound of 1 is there
    // because Qt rejects a pixel size of zero or less.
    font.setPixelSize(qMax(1, int(ui->titleButtonHeight * 0.4)));
    for (ControlButton *button : { m_pBackBtn, m_pUpdateBtn, m_pLogoBtn, m_pPhotoBtn }) {
        button->setTextFont(font);
        button->installEventFilter(this); // sees the mouse take the key focus
    }
    m_titleFont = font;

    // The sender layout, set by hand.
    m_nBarType = TitleBar_Sending;
    m_pUpdateBtn->show();
    // The explicit hide() matters although the bar itself is not on screen yet: showing a parent
    // also shows its children, except those hidden explicitly.
    m_pPhotoBtn->hide();
    m_pLogoBtn->show();
    m_pBackBtn->hide();
    m_bBackground = 1;
    update();
}

// Sets button visibility and background together for a layout, then stores the type, which
// doLeft() and doRight() read to choose their walk. A new layout needs a case here and in both of
// those. The photo button ends up hidden whichever type is passed.
void QVTitleBar::setBarType(TitleBarType type)
{
    switch (type) {
    case TitleBar_Setting:
        m_pUpdateBtn->hide();
        m_pLogoBtn->hide();
        m_pBackBtn->show();
        m_bBackground = 1;
        break;
    case TitleBar_Sending:
        m_pUpdateBtn->show();
        m_pLogoBtn->show();
        m_pBackBtn->hide();
        m_bBackground = 1;
        break;
    case TitleBar_Waiting:
        m_pUpdateBtn->hide();
        m_pLogoBtn->show();
        m_pBackBtn->hide();
        m_bBackground = 0;
        break;
    }
    m_nBarType = type;
    m_pPhotoBtn->hide();
    update();
}

void QVTitleBar::resetWidth(int w)
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // The new width has to be set first, because the positions below are worked out from width().
    // With a bar of 800 and buttons 40 wide, the update button lands at 760 and the photo button
    // at 720.
    setFixedWidth(w);
    m_pUpdateBtn->move(width() - m_pUpdateBtn->width(), (height() - ui->titleRightButtonWidth) / 2);
    m_pPhotoBtn->move(width() - 2 * m_pUpdateBtn->width(), (height() - ui->titleRightButtonWidth) / 2);
    m_pLogoBtn->move(ui->titleMargin, (height() - m_pLogoBtn->height()) / 2);
}

void QVTitleBar::setBarBackground(int background)
{
    m_bBackground = background;
    update();
}

void QVTitleBar::setTitleText(QString text)
{
    m_strTitle = text;
    update();
}

void QVTitleBar::setTitleTextFont(const QFont &, const QColor &color)
{
    // The title keeps the font sized from the bar's height.
    m_titleColor = color;
    update();
}

// Null while no button of the bar holds the key focus.
QWidget *QVTitleBar::focusButton() const
{
    return m_pFocusBtn.button();
}

bool QVTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    // A click takes the key focus from the bar's buttons: Return fires nothing
    // until the keys reach a button again.
    if (event->type() == QEvent::MouseButtonRelease)
        m_pFocusBtn.takenByMouse();
    // The base class returns false, so the release still reaches the button and its click works as
    // usual.
    return QWidget::eventFilter(watched, event);
}

// A key that walkRow() does not use is marked ignored, so the caller can tell that it is still
// free.
void QVTitleBar::myKeyReleaseEvent(QKeyEvent *event)
{
    if (!walkRow(this, event))
        event->ignore();
}

// Emits the button's own clicked signal, so a key press runs the same slot as a mouse click.
// Nothing happens when pressable() gives null.
void QVTitleBar::doEnter(QKeyEvent *)
{
    if (ControlButton *button = m_pFocusBtn.pressable())
        emit button->clicked();
}

void QVTitleBar::leave(bool next, QKeyEvent *event)
{
    // The bar gives up its focus before the signal goes out, because directly connected slots run
    // inside the emit and may move the focus on.
    m_pFocusBtn.leave();
    if (next)
        emit signalNextWidgetFocus(event);
    else
        emit signalPreWidgetFocus(event);
}

// Walks towards the previous widget. A hidden bar passes the event straight on. In the Setting
// layout the first key reaches Back and the second leaves the bar; in the Sending layout the steps
// are update, photo, then out. The Waiting layout falls to the default case, where the key moves
// nothing and no signal is sent.
void QVTitleBar::doLeft(QKeyEvent *event)
{
    if (isHidden()) {
        emit signalPreWidgetFocus(event);
        return;
    }
    const ControlButton *focused = m_pFocusBtn.button();
    switch (m_nBarType) {
    case TitleBar_Setting:
        if (!focused)
            m_pFocusBtn.reach(m_pBackBtn);
        else
            leave(false, event);
        break;
    case TitleBar_Sending:
        if (!focused)
            m_pFocusBtn.reach(m_pUpdateBtn);
        else if (focused == m_pUpdateBtn)
            m_pFocusBtn.reach(m_pPhotoBtn);
        else
            leave(false, event); // photo or Back
        break;
    default:
        break;
    }
}

// The mirror of doLeft(): in the Sending layout it enters at the photo button, goes on to update
// and then leaves towards the next widget.
void QVTitleBar::doRight(QKeyEvent *event)
{
    if (isHidden()) {
        emit signalNextWidgetFocus(event);
        return;
    }
    ControlButton *focused = m_pFocusBtn.button();
    switch (m_nBarType) {
    case TitleBar_Setting:
        if (!focused)
            m_pFocusBtn.reach(m_pBackBtn);
        else
            leave(true, event);
        break;
    case TitleBar_Sending:
        if (!focused) {
            m_pFocusBtn.reach(m_pPhotoBtn);
        } else if (focused == m_pUpdateBtn) {
            leave(true, event);
        } else if (focused == m_pPhotoBtn) {
            m_pFocusBtn.reach(m_pUpdateBtn);
        } else {
            // Any other button, such as Back, is not part of this row, so its focus is cleared and
            // the walk starts again at the photo button.
            focused->clearFocus();
            m_pFocusBtn.reach(m_pPhotoBtn);
        }
        break;
    default:
        break;
    }
}

void QVTitleBar::onBackBtnClicked()
{
    // Directly connected slots finish before the click is recorded; the update and photo slots
    // keep the same order.
    emit backActivate();
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_TitleBack);
}

void QVTitleBar::onUpdateBtnClicked()
{
    emit updateActivate();
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_TitleUpdate);
}

void QVTitleBar::onOpenPhotoClicked()
{
    emit openPhotoViewAction();
    QVUIDataManager::GetInstance()->recordBehavior(Behavior_OpenPhoto);
}

void QVTitleBar::onToSettingBtnClicked()
{
    emit onFunction(BottomFunc_Setting);
}

void QVTitleBar::onTitleBtnClicked()
{
    emit isTitleBtnClicked();
}

void QVTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    // With background 0, as in the Waiting layout, no fill is painted and only the title text is
    // drawn here.
    if (m_bBackground)
        painter.fillRect(rect(), QColor(84, 188, 232));
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_titleFont);
    painter.setPen(m_titleColor);
    painter.drawText(rect(), Qt::AlignCenter, m_strTitle);
}

void QVTitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends LanguageChange when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

// Back is the one button created with translated text. The title comes from outside, so whoever
// called setTitleText() has to set it again in the new language.
void QVTitleBar::retranslateUi()
{
    m_pBackBtn->setText(tr("Back"));
}
