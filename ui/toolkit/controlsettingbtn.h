#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QPainterPath>
#include <QPixmap>
#include <QVariant>

class QGraphicsProxyWidget;
class QPropertyAnimation;
class QVSceneLineEdit;

// The white round knob of a setting row's switch. It never takes a hit, so
// clicks reach the row under it.
class ControlSettingBlueBtn : public QGraphicsObject
{
    Q_OBJECT
public:
    ControlSettingBlueBtn(int w, int h, QGraphicsItem *parent = nullptr);
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void resize(int w, int h);

private:
    double m_width;
    double m_height;
};

// One row of the settings, language and about panels: a title and, on the
// right, a switch, a scrolling status text, an editable field or an icon.
// The scenes call btnClicked() after their own hit test.
class ControlSettingBtn : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { ControlSettingBtnType = QGraphicsItem::UserType + 1 };
    enum SettingBtnMode { Mode_Plain = 0, Mode_Switch = 1, Mode_Status = 2, Mode_LineEdit = 3, Mode_Icon = 4 };

    ControlSettingBtn(int w, int h, const QString &title, QGraphicsItem *parent = nullptr);
    ~ControlSettingBtn() override;

    QRectF boundingRect() const override;
    int type() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setBtnMode(int mode, const QVariant &value = QVariant());
    int btnMode() const { return m_btnMode; }
    void btnClicked();
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

    void resize(int w, int h);
    void setWidth(int w);
    void setHeight(int h);

    void setFont(const QFont &font);
    QFont font() const { return m_font; }
    void setTitleText(const QString &text);
    void setTitleTextColor(const QColor &color);
    void setStatueText(const QString &text);
    void setBackgroundColor(const QColor &color);
    void setTextLeftSpace(int space);
    // These repaint too, so that a row already on screen never shows a stale look.
    void setBorderColor(const QColor &color);
    void setShowBorder(bool show);
    void setBorderRound(int round);
    void setBackgroundTransparent(bool transparent);
    QString getTitleText() const { return m_titleText; }
    QString getStatueText() const { return m_statueText; }
    bool getBackgroundTransparent() const { return m_backgroundTransparent; }
    bool getShowRedPoint() const { return m_showRedPoint; }
    bool getShowChecking() const { return m_showChecking; }

    void showRedPoint(bool show);
    void showChecking(bool show);
    // true blocks editing of the row's field until called again with false.
    void disableInput(bool flag);
    bool isInputEnabled() const { return m_inputEnabled; }

    QVSceneLineEdit *lineEdit() const { return m_lineEdit; }
    bool isScrolling() const { return m_scrollTimerId != 0; }
    int scrollTimerId() const { return m_scrollTimerId; }
    int scrollDirection() const { return m_scrollDirection; }
    int scrollOffset() const { return m_scrollOffset; }

signals:
    void statueChanged(bool bOpen);
    void checked(ControlSettingBtn *btn);
    void editFinished(QString text);

public slots:
    void onEditFinished();
    void onFocused(bool focused = true);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void buildTrack();
    QPointF knobPos(bool on) const;
    void placeLineEdit();
    void restartScroll();
    int statusFitWidth() const;

    bool m_checked = false;
    int m_btnMode = Mode_Plain;
    double m_width;
    double m_height;
    QString m_titleText;
    QString m_statueText;
    QFont m_font;
    QPainterPath m_trackPath;
    ControlSettingBlueBtn *m_knob = nullptr;
    QGraphicsProxyWidget *m_proxy = nullptr;
    QVSceneLineEdit *m_lineEdit = nullptr;
    bool m_inputEnabled = true;
    QPixmap m_iconPixmap;
    QPropertyAnimation *m_knobAnimation = nullptr;
    bool m_backgroundTransparent = false;
    QColor m_borderColor { 255, 255, 255, 255 };
    bool m_showRedPoint = false;
    bool m_showChecking = false;
    QColor m_titleTextColor { 0, 0, 0, 255 };
    QColor m_backgroundColor { 255, 255, 255, 255 };
    int m_textLeftSpace = 24;
    int m_borderRound = 0;
    bool m_showBorder = true;
    int m_scrollTimerId = 0;
    int m_scrollOffset = 0;
    int m_scrollDirection = 0;
};
