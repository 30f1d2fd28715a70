#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QWidget>

class QPropertyAnimation;

// The written instructions page. The tutorial never shows it; it is kept for
// a tutorial that starts with it.
class QvUserHelpingUserInstructions : public QWidget
{
    Q_OBJECT
public:
    explicit QvUserHelpingUserInstructions(QWidget *parent = nullptr);

    void resizeUi(int w, int h) { resize(w, h); }
    void retranslateUi();

signals:
    void startNext();
    void ignoreNext();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect cardRect() const;
    QRect buttonRect() const;

    int m_width = 0;
    int m_height = 0;
    QString m_title;
    QString m_line1;
    QString m_line2;
    QString m_scanText;
    QString m_buttonText;
};

// A full-size picture of the main window with one clickable area that leads
// on, and its texts, placed on a 1920 by 1080 design grid scaled to the page.
class QvUserHelpingPicturePage : public QWidget
{
    Q_OBJECT
public:
    void resizeUi(int w, int h) { resize(w, h); }
    QString title() const { return m_title; }
    // The clickable area in widget coordinates; a release must lie strictly inside.
    QRectF activeArea() const;

signals:
    void startNext();
    void startPrevious();

protected:
    // pictureNumber: the N of "/skin/guide/00N.png". areaTop and areaBottom
    // are design y values over `yBase`; a bottom of -1 runs to the widget's edge.
    QvUserHelpingPicturePage(int pictureNumber, QRect titleRect, QRectF area, double yBase, QWidget *parent);

    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    void setTexts(const QString &title, const QString &description = QString());
    void setDescriptionRect(QRect rect) { m_descriptionRect = rect; }

private:
    static QRect designRect(QRect design, int w, int h);

    int m_width = 0;
    int m_height = 0;
    QString m_title;
    QString m_description;
    QRectF m_rect;
    QPixmap m_pixmap;       // as loaded
    QPixmap m_scaled;       // at the last painted size; the original is never overwritten
    QRect m_titleRect;
    QRect m_descriptionRect;
    QRectF m_area;          // design x from, x to; y from, y to (-1: the bottom edge)
    double m_yBase;
};

class QvUserHelpingSender : public QvUserHelpingPicturePage
{
    Q_OBJECT
public:
    explicit QvUserHelpingSender(QWidget *parent = nullptr);
    void retranslateUi();
};

class QvUserHelpingReceiver : public QvUserHelpingPicturePage
{
    Q_OBJECT
public:
    explicit QvUserHelpingReceiver(QWidget *parent = nullptr);
    void retranslateUi();
};

class QvUserHelpingStartProjection : public QvUserHelpingPicturePage
{
    Q_OBJECT
public:
    explicit QvUserHelpingStartProjection(QWidget *parent = nullptr);
    void retranslateUi();
};

// The tutorial overlay: it slides over the main window below the title bar
// and shows three picture pages in turn (switch to sender, switch to
// receiver, start a projection); the click on the last ends it with
// isEndHelp(), and the main window slides it out to the right, where it
// stays shown. It takes key releases only while it is on screen.
class QvUserHelpingScene : public QWidget
{
    Q_OBJECT
public:
    enum PageIndex { Page_Instructions = 0, Page_Sender = 1, Page_Receiver = 2, Page_StartProjection = 3 };

    explicit QvUserHelpingScene(QWidget *parent = nullptr);
    ~QvUserHelpingScene() override;

    void resizeUi(int w, int h);
    void retranslateUi();
    // Starts the tutorial at the sender page and slides the overlay in to (x, y).
    void isStart(int x, int y);
    // Slides the overlay from (x, y) out past the right edge.
    void isHide(int x, int y);

    // Shown and not slid out past its own width: only then it takes keys.
    bool isOnScreen() const;
    int pageIndex() const { return m_pageIndex; }
    QWidget *page(int index) const;
    QPropertyAnimation *overlayAnimation() const { return m_animation; }
    QPropertyAnimation *pageAnimation(int index) const;

signals:
    void startNext();
    void startPrevious();
    void isEndHelp();

private slots:
    void nextPage();
    void previousPage();
    void slotEndHelping();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void connectPages(bool lastPageEnds);
    void disconnectPages();
    void slide(QPropertyAnimation *animation, const QRect &from, const QRect &to);
    // The current page slides out to the left while `to` slides in from the right.
    void turn(QPropertyAnimation *fromAnimation, QWidget *to, QPropertyAnimation *toAnimation);

    QvUserHelpingUserInstructions *m_instructions;
    QvUserHelpingSender *m_sender;
    QvUserHelpingReceiver *m_receiver;
    QvUserHelpingStartProjection *m_startProjection;
    QPropertyAnimation *m_animation;
    QPropertyAnimation *m_instructionsAnimation;
    QPropertyAnimation *m_senderAnimation;
    QPropertyAnimation *m_receiverAnimation;
    QPropertyAnimation *m_startProjectionAnimation;
    int m_pageIndex = Page_Instructions;
};
