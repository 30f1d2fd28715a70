#include "ui/pages/qvuserhelpingscene.h"

#include "ui/toolkit/qvuidatamanager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

// The pictures are drawn inset by 1/30 of the page on each side, so their
// click areas are measured on that inner picture.
constexpr double insetScale = 0.9333333333333333; // 14 / 15

QFont pageFont(int height)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(qMax(1, int(height * 0.02173913)));
    font.setWeight(75);
    return font;
}

bool overlayOnScreen(const QWidget *page)
{
    auto *overlay = qobject_cast<const QvUserHelpingScene *>(page->parentWidget());
    return overlay && overlay->isOnScreen();
}

// A page swallows key releases while its overlay is on screen; once the
// overlay has slid out they go on up to the window.
void pageKeyRelease(QWidget *page, QKeyEvent *event)
{
    if (overlayOnScreen(page))
        event->accept();
    else
        event->ignore();
}

} // namespace

// ---------------------------------------------------------------- instructions

QvUserHelpingUserInstructions::QvUserHelpingUserInstructions(QWidget *parent)
    : QWidget(parent)
{
    retranslateUi();
}

void QvUserHelpingUserInstructions::retranslateUi()
{
    m_title = tr("User instructions");
    m_line1 = tr("1, The use of Kelvaro projection requires at least 2 devices, and are required to install a "
                 "\"Kelvaro projection\" software (MAC, win, Android, IOS four platform)");
    m_line2 = tr("2, Two devices are required to connect with the same WiFi;");
    m_scanText = tr("Scan download Kelvaro projection");
    m_buttonText = tr("Next");
    update();
}

QRect QvUserHelpingUserInstructions::cardRect() const
{
    const int w = width();
    const int h = height();
    return QRect(w / 6, h / 4, 2 * (w / 3), h / 2);
}

QRect QvUserHelpingUserInstructions::buttonRect() const
{
    const QRect card = cardRect();
    const int bw = card.width() / 4;
    const int bh = card.height() / 8;
    return QRect(card.center().x() - bw / 2, card.bottom() - bh - card.height() / 12, bw, bh);
}

void QvUserHelpingUserInstructions::mouseReleaseEvent(QMouseEvent *event)
{
    if (buttonRect().contains(event->pos()))
        emit startNext();
    else if (!cardRect().contains(event->pos()))
        emit ignoreNext();
    QWidget::mouseReleaseEvent(event);
}

void QvUserHelpingUserInstructions::keyReleaseEvent(QKeyEvent *event)
{
    pageKeyRelease(this, event);
}

void QvUserHelpingUserInstructions::paintEvent(QPaintEvent *)
{
    m_width = width();
    m_height = height();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.fillRect(rect(), QColor(38, 55, 79, 200));

    const QRect card = cardRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 8, 8);

    const int margin = card.width() / 16;
    const int lineHeight = card.height() / 8;
    QFont font = pageFont(m_height);
    painter.setFont(font);
    painter.setPen(QColor(51, 51, 51));
    const QRect titleRect(card.left() + margin, card.top() + margin / 2, card.width() - 2 * margin, lineHeight);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setPen(QColor(204, 204, 204));
    painter.drawLine(card.left() + margin, titleRect.bottom() + 4, card.right() - margin, titleRect.bottom() + 4);

    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(QColor(80, 80, 80));
    const QRect line1(titleRect.left(), titleRect.bottom() + lineHeight / 2, titleRect.width(), lineHeight * 2);
    painter.drawText(line1, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_line1);
    const QRect line2(titleRect.left(), line1.bottom() + lineHeight / 4, titleRect.width(), lineHeight);
    painter.drawText(line2, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_line2);

    const QRect button = buttonRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(105, 198, 70));
    painter.drawRoundedRect(button, button.height() / 2.0, button.height() / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(button, Qt::AlignCenter, m_buttonText);
}

// ---------------------------------------------------------------- picture pages

QvUserHelpingPicturePage::QvUserHelpingPicturePage(int pictureNumber, QRect titleRect, QRectF area, double yBase,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_pixmap(QVUIDataManager::getAppPath() + QStringLiteral("/skin/guide/00%1.png").arg(pictureNumber))
    , m_titleRect(titleRect)
    , m_area(area)
    , m_yBase(yBase)
{
}

void QvUserHelpingPicturePage::setTexts(const QString &title, const QString &description)
{
    m_title = title;
    m_description = description;
    update();
}

QRect QvUserHelpingPicturePage::designRect(QRect design, int w, int h)
{
    return QRect(int(w * design.x() / 1920.0), int(h * design.y() / 1080.0), int(w * design.width() / 1920.0),
                 int(h * design.height() / 1080.0));
}

QRectF QvUserHelpingPicturePage::activeArea() const
{
    const double w = width();
    const double h = height();
    const double left = w / 30 + m_area.left() * insetScale * w / 1920;
    const double right = w / 30 + m_area.right() * insetScale * w / 1920;
    const double top = h / 30 + m_area.top() * insetScale * h / m_yBase;
    const double bottom = m_area.bottom() < 0 ? h : h / 30 + m_area.bottom() * insetScale * h / m_yBase;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void QvUserHelpingPicturePage::mouseReleaseEvent(QMouseEvent *event)
{
    const QRectF area = activeArea();
    const QPointF p = event->localPos();
    if (p.x() > area.left() && p.x() < area.right() && p.y() > area.top() && p.y() < area.bottom())
        emit startNext();
    else
        event->ignore();
    QWidget::mouseReleaseEvent(event);
}

void QvUserHelpingPicturePage::keyReleaseEvent(QKeyEvent *event)
{
    pageKeyRelease(this, event);
}

void QvUserHelpingPicturePage::paintEvent(QPaintEvent *)
{
    m_width = width();
    m_height = height();
    m_rect = QRectF(0, 0, m_width, m_height);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (!m_pixmap.isNull()) {
        // Scaled from the picture as loaded, once per size: scaling the last
        // scaled copy again would lose detail with every resize.
        const qreal ratio = devicePixelRatioF();
        const QSize pixels(qRound(m_width * ratio), qRound(m_height * ratio));
        if (m_scaled.size() != pixels || m_scaled.devicePixelRatio() != ratio) {
            m_scaled = m_pixmap.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaled.setDevicePixelRatio(ratio);
        }
        painter.drawPixmap(m_rect, m_scaled, QRectF(m_scaled.rect()));
    }

    painter.setPen(QPen(Qt::white, 3));
    painter.setFont(pageFont(m_height));
    painter.drawText(designRect(m_titleRect, m_width, m_height), Qt::AlignCenter | Qt::TextWordWrap, m_title);
    if (!m_description.isEmpty())
        painter.drawText(designRect(m_descriptionRect, m_width, m_height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_description);
}

QvUserHelpingSender::QvUserHelpingSender(QWidget *parent)
    : QvUserHelpingPicturePage(7, QRect(724, 620, 472, 100), QRectF(QPointF(679, 96), QPointF(1229, -1)), 108, parent)
{
    retranslateUi();
}

void QvUserHelpingSender::retranslateUi()
{
    setTexts(tr("Switch to \"Sender\""));
}

QvUserHelpingReceiver::QvUserHelpingReceiver(QWidget *parent)
    : QvUserHelpingPicturePage(8, QRect(724, 620, 472, 100), QRectF(QPointF(679, 96), QPointF(1229, -1)), 108, parent)
{
    retranslateUi();
}

void QvUserHelpingReceiver::retranslateUi()
{
    setTexts(tr("Switch to \"Receiver\""));
}

QvUserHelpingStartProjection::QvUserHelpingStartProjection(QWidget *parent)
    : QvUserHelpingPicturePage(9, QRect(26, 548, 550, 240), QRectF(QPointF(26, 548), QPointF(576, 788)), 1080, parent)
{
    setDescriptionRect(QRect(788, 450, 800, 200));
    retranslateUi();
}

void QvUserHelpingStartProjection::retranslateUi()
{
    setTexts(tr("Starting Projection"), tr("Click \"Start projection\" to share the screen on the device"));
}

// ---------------------------------------------------------------- overlay

QvUserHelpingScene::QvUserHelpingScene(QWidget *parent)
    : QWidget(parent)
    , m_instructions(new QvUserHelpingUserInstructions(this))
    , m_sender(new QvUserHelpingSender(this))
    , m_receiver(new QvUserHelpingReceiver(this))
    , m_startProjection(new QvUserHelpingStartProjection(this))
    , m_animation(new QPropertyAnimation(this, "geometry"))
    , m_instructionsAnimation(new QPropertyAnimation(m_instructions, "geometry"))
    , m_senderAnimation(new QPropertyAnimation(m_sender, "geometry"))
    , m_receiverAnimation(new QPropertyAnimation(m_receiver, "geometry"))
    , m_startProjectionAnimation(new QPropertyAnimation(m_startProjection, "geometry"))
{
    setStyleSheet(QStringLiteral("background-color:transparent;"));
    for (QPropertyAnimation *animation :
         { m_instructionsAnimation, m_senderAnimation, m_receiverAnimation, m_startProjectionAnimation })
        animation->setEasingCurve(QEasingCurve::InOutCubic);
    connectPages(false);
    m_sender->hide();
    m_receiver->hide();
    m_startProjection->hide();
}

QvUserHelpingScene::~QvUserHelpingScene()
{
    // The animations have no parent and drive this widget and its pages.
    delete m_animation;
    delete m_instructionsAnimation;
    delete m_senderAnimation;
    delete m_receiverAnimation;
    delete m_startProjectionAnimation;
}

QWidget *QvUserHelpingScene::page(int index) const
{
    switch (index) {
    case Page_Instructions:
        return m_instructions;
    case Page_Sender:
        return m_sender;
    case Page_Receiver:
        return m_receiver;
    case Page_StartProjection:
        return m_startProjection;
    default:
        return nullptr;
    }
}

QPropertyAnimation *QvUserHelpingScene::pageAnimation(int index) const
{
    switch (index) {
    case Page_Instructions:
        return m_instructionsAnimation;
    case Page_Sender:
        return m_senderAnimation;
    case Page_Receiver:
        return m_receiverAnimation;
    case Page_StartProjection:
        return m_startProjectionAnimation;
    default:
        return nullptr;
    }
}

bool QvUserHelpingScene::isOnScreen() const
{
    return isVisible() && x() < width();
}

void QvUserHelpingScene::resizeUi(int w, int h)
{
    resize(w, h);
    m_instructions->resizeUi(w, h);
    m_sender->resizeUi(w, h);
    m_receiver->resizeUi(w, h);
    m_startProjection->resizeUi(w, h);
}

void QvUserHelpingScene::retranslateUi()
{
    m_instructions->retranslateUi();
    m_sender->retranslateUi();
    m_receiver->retranslateUi();
    m_startProjection->retranslateUi();
}

void QvUserHelpingScene::connectPages(bool lastPageEnds)
{
    connect(m_instructions, SIGNAL(startNext()), this, SLOT(nextPage()));
    connect(m_instructions, SIGNAL(ignoreNext()), this, SLOT(previousPage()));
    connect(m_sender, SIGNAL(startNext()), this, SLOT(nextPage()));
    connect(m_sender, SIGNAL(startPrevious()), this, SLOT(previousPage()));
    connect(m_receiver, SIGNAL(startNext()), this, SLOT(nextPage()));
    connect(m_receiver, SIGNAL(startPrevious()), this, SLOT(previousPage()));
    if (lastPageEnds)
        connect(m_startProjection, SIGNAL(startNext()), this, SLOT(slotEndHelping()));
    else
        connect(m_startProjection, SIGNAL(startNext()), this, SLOT(nextPage()));
    connect(m_startProjection, SIGNAL(startPrevious()), this, SLOT(previousPage()));
}

void QvUserHelpingScene::disconnectPages()
{
    for (QWidget *page : { static_cast<QWidget *>(m_instructions), static_cast<QWidget *>(m_sender),
                           static_cast<QWidget *>(m_receiver), static_cast<QWidget *>(m_startProjection) })
        page->disconnect(this);
}

void QvUserHelpingScene::slide(QPropertyAnimation *animation, const QRect &from, const QRect &to)
{
    // A slide still running is replaced, not left to finish at its old target.
    animation->stop();
    animation->setDuration(width() / 3);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void QvUserHelpingScene::isStart(int x, int y)
{
    const int w = width();
    const int h = height();
    disconnectPages();

    m_sender->show();
    m_instructions->hide();
    m_receiver->hide();
    m_startProjection->hide();
    m_pageIndex = Page_Sender;

    slide(m_animation, QRect(w, y, w, h), QRect(x, y, w, h));
    for (QPropertyAnimation *animation :
         { m_instructionsAnimation, m_senderAnimation, m_receiverAnimation, m_startProjectionAnimation })
        animation->stop();
    m_sender->move(0, 0);

    connectPages(true);
}

void QvUserHelpingScene::isHide(int x, int y)
{
    const int w = width();
    const int h = height();
    show();
    m_sender->show();
    m_receiver->show();
    m_startProjection->show();
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    slide(m_animation, QRect(x, y, w, h), QRect(w, y, w, h));
    for (QPropertyAnimation *animation :
         { m_instructionsAnimation, m_senderAnimation, m_receiverAnimation, m_startProjectionAnimation })
        animation->stop();
    m_instructions->move(0, 0);
    m_sender->move(0, 0);
    m_receiver->move(0, 0);
    m_startProjection->move(0, 0);
}

void QvUserHelpingScene::turn(QPropertyAnimation *fromAnimation, QWidget *to, QPropertyAnimation *toAnimation)
{
    const int w = width();
    const int h = height();
    to->show();
    slide(fromAnimation, QRect(0, 0, w, h), QRect(-w, 0, w, h));
    slide(toAnimation, QRect(w, 0, w, h), QRect(0, 0, w, h));
}

void QvUserHelpingScene::nextPage()
{
    switch (m_pageIndex) {
    case Page_Instructions:
        turn(m_instructionsAnimation, m_sender, m_senderAnimation);
        break;
    case Page_Sender:
        turn(m_senderAnimation, m_receiver, m_receiverAnimation);
        break;
    case Page_Receiver:
        turn(m_receiverAnimation, m_startProjection, m_startProjectionAnimation);
        break;
    case Page_StartProjection:
        // Past the last page the whole overlay slides out to the right.
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        slide(m_animation, geometry(), QRect(width(), y(), width(), height()));
        m_pageIndex = Page_Sender;
        break;
    default:
        m_pageIndex = Page_Instructions;
        break;
    }
    ++m_pageIndex;
    emit startNext();
}

void QvUserHelpingScene::previousPage()
{
    if (m_pageIndex <= Page_Instructions) {
        hide();
        m_pageIndex = Page_Instructions;
    } else {
        if (QWidget *current = page(m_pageIndex))
            current->hide();
        --m_pageIndex;
        if (QWidget *previous = page(m_pageIndex)) {
            previous->move(0, 0);
            previous->show();
        }
    }
    emit startPrevious();
}

void QvUserHelpingScene::slotEndHelping()
{
    emit isEndHelp();
}

void QvUserHelpingScene::keyReleaseEvent(QKeyEvent *event)
{
    // While on screen the overlay takes the keys; slid out, they pass on to the window.
    if (isOnScreen())
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}
