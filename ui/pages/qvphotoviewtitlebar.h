#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class ControlButton;

// The album's title bar: "Albums" centred, Back at the left and, on the
// single-photo overlay, a close button at the right.
class QVPhotoViewTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit QVPhotoViewTitleBar(QWidget *parent = nullptr);

    void retranslateUi();
    int backgroundAlpha() const { return m_nBackgroundAlpha; }
    QString titleText() const { return m_titleText; }
    ControlButton *backButton() const { return m_pBackBtn; }
    ControlButton *closeButton() const { return m_pCloseBtn; }

signals:
    void sigToBack();
    void sigToClose();

public slots:
    void setBackgroudAlpha(int a = 255);
    void setShowCloseBtn(bool bShow);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_titleText;
    QFont m_titleFont;
    QColor m_titleColor;
    int m_nBackgroundAlpha = 255;
    ControlButton *m_pBackBtn;
    ControlButton *m_pCloseBtn;
};
