/*
 * A message box that paints its own title and text and uses child widgets for its buttons. A
 * button carries an integer id and reports it through btnClicked(int), whose signature matches the
 * box's slotBtnClicked(int). The left, right and Enter operations are public, so code outside the
 * box can drive the choice too.
 */
#pragma once

#include <QDialog>
#include <QFont>
#include <QList>

// One button of QVControlEXMessageBox.
class QvControlEXMessageBoxBtn : public QWidget
{
    Q_OBJECT
public:
    QvControlEXMessageBoxBtn(int w, int h, const QString &text, QWidget *parent = nullptr);

    void setBtnText(const QString &text);
    void setTextColor(const QColor &color);
    void setTextFont(const QFont &font);
    // Only stores the number; signalID() gives -1 until this has been called.
    void setSignalID(int id) { m_signalID = id; }
    int signalID() const { return m_signalID; }
    void reSizeWindow(int w, int h);
    void doClicked();

signals:
    void btnClicked(int id);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_signalID = -1;
    QString m_btnText;
    QFont m_textFont;
    QColor m_textColor;
};

// A screen-sized dialog with a centred box: a title band, a text band and a
// row of buttons. exec() returns the chosen button's index, -1 for a click
// outside the box and 0 for Escape.
class QVControlEXMessageBox : public QDialog
{
    Q_OBJECT
public:
    // Selects which of the three text parts a setTextColor() or setTextFont() call is meant for.
    enum Text_Pos { TextPos_Title = 0, TextPos_Content = 1, TextPos_Button = 2 };

    QVControlEXMessageBox(int w, int h, QWidget *parent = nullptr);

    void setTitleText(const QString &text);
    void setConText(const QString &text);
    void setTextColor(Text_Pos pos, const QColor &color);
    void setTextFont(Text_Pos pos, const QFont &font);
    void setBtn(const QStringList &labels);
    void reSizeWindow(int w, int h);
    void doKeyLeft();
    void doKeyRight();
    void doKeyEnter();

    // Returns a copy of the list: changing it leaves the box alone, but the pointers in it are the
    // live buttons.
    QList<QvControlEXMessageBoxBtn *> buttons() const { return m_buttons; }
    int focusIndex() const { return m_focusIndex; }
    QRect boxRect() const;

signals:
    void btnClicked(int id);

private slots:
    void slotBtnClicked(int id);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void readScreenSize();
    void focusButton(int index);
    QPoint buttonPos(int index, int count) const;

    // These two have no default here, so the constructor must set them.
    int m_boxWidth;
    int m_boxHeight;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    QFont m_titleFont;
    QFont m_contentFont;
    QFont m_buttonFont;
    QColor m_titleColor;
    QColor m_contentColor;
    QColor m_buttonColor;
    QString m_titleText;
    QString m_contentText;
    QList<QvControlEXMessageBoxBtn *> m_buttons;
    // -1 is not a valid index into m_buttons, so check focusIndex() before using it on buttons().
    int m_focusIndex = -1;
};
