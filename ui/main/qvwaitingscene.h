#pragma once

#include <QGraphicsScene>
#include <QHostAddress>
#include <QList>
#include <functional>

class QKeyEvent;
class QVBackgroundAnimationPage;
class QVBallAnimationItem;
class QVQRCodeItem2;
class QVWaitingInfoStaticPixmapItem;
class QVWaitingInfoitem;
class QVWaitingTitleItemH;

// The receiver's waiting page: a faint title band, this device's information
// block with the switch that keeps it discoverable, a rolling ball, the text
// "Waiting to be projected..." and the download banner with its QR picture.
// The main window shows it in its waiting view, resizes it with the window and
// hands it the navigation keys while it is the current page.
class QVWaitingScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // Where the page reads the machine's addresses; tests replace it.
    using AddressSource = std::function<QList<QHostAddress>()>;

    QVWaitingScene(int w, int h, QObject *parent = nullptr);
    ~QVWaitingScene() override;

    void resize(int w, int h);
    void updateUIPos();
    void updateHorizontalUIPos();
    void updateVerticalUIPos();
    void setDeviceName(const QString &name);
    void updateAllowBtnStatue(bool checked);
    void retranslateUi();
    // While another program holds a port this device receives on, the page
    // says it cannot receive where it says it is waiting.
    void setCanReceive(bool canReceive);
    bool canReceive() const { return m_canReceive; }

    void myKeyReleaseEvent(QKeyEvent *event);
    void doLeft(QKeyEvent *event);
    void doRight(QKeyEvent *event);
    void doEnter(QKeyEvent *event);

    QVWaitingTitleItemH *titleBand() const { return titleItem; }
    QVWaitingInfoitem *infoBlock() const { return infoItem; }
    QVWaitingInfoStaticPixmapItem *waitingText() const { return waitingTextItem; }
    QVBallAnimationItem *ball() const { return ballItem; }
    QVQRCodeItem2 *qrBanner() const { return qrItem; }
    QVBackgroundAnimationPage *background() const { return backgroundItem; }
    QGraphicsItem *keyFocusItem() const { return focusItem; }

    // An empty source restores the system's list (QNetworkInterface).
    static void setAddressSource(AddressSource source);
    // The address line: the first two private IPv4 addresses, joined by "  |  ".
    static QString addressText(const QList<QHostAddress> &addresses);

signals:
    void allowFoundStatuechanged(bool bChecked);
    void clickedFunc(int nFunc);
    void signalPreWidgetFocus(QKeyEvent *event);
    void signalNextWidgetFocus(QKeyEvent *event);

public slots:
    // The page's animations pause where they are while nobody can see the
    // page, and go on from there.
    void stopAnimation();
    void startAnimation();
    void slotReflushIp();
    void onAllowFoundItemStatueChanged(bool bChecked);

private slots:
    void slotToSettingPage();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    // Column 0 of the layout table when the page is wider than tall, else 1.
    void layoutItems(int column);
    void applyTexts();
    void step(bool next, QKeyEvent *event);

    QVWaitingTitleItemH *titleItem;
    QVWaitingInfoitem *infoItem;
    QVWaitingInfoStaticPixmapItem *waitingTextItem;
    QVBallAnimationItem *ballItem;
    QVQRCodeItem2 *qrItem;
    QGraphicsItem *focusItem = nullptr;
    QVBackgroundAnimationPage *backgroundItem;
    bool m_canReceive = true;
};
