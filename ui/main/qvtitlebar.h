#pragma once

#include "ui/main/rowkeys.h"
#include "ui/main/uifunctypes.h"
#include "ui/toolkit/controlbutton.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QKeyEvent;

// The strip across the top of the main window: the page title in the middle,
// and by layout a Back button, a logo and a refresh button. Takes part in the
// remote-control key chain of the main window.
class QVTitleBar : public QWidget
{
    Q_OBJECT
public:
    QVTitleBar(int w, int h, QWidget *parent = nullptr);

    void setBarType(TitleBarType type);
    void resetWidth(int w);
    void setBarBackground(int background);
    void setTitleTextFont(const QFont &font, const QColor &color);

    void myKeyReleaseEvent(QKeyEvent *event);
    void doLeft(QKeyEvent *event);
    void doRight(QKeyEvent *event);
    void doEnter(QKeyEvent *event);

    bool eventFilter(QObject *watched, QEvent *event) override;

    void retranslateUi();

    // Read-only views of the state, for the main window's tools and tests.
    int barType() const { return m_nBarType; }
    QString titleText() const { return m_strTitle; }
    QWidget *focusButton() const;

public slots:
    void setTitleText(QString text);
    void onBackBtnClicked();
    void onUpdateBtnClicked();
    void onOpenPhotoClicked();
    void onToSettingBtnClicked();
    void onTitleBtnClicked();

signals:
    void backActivate();
    void updateActivate();
    void openPhotoViewAction();
    void onFunction(int nFunc);
    void isTitleBtnClicked();
    void signalPreWidgetFocus(QKeyEvent *event);
    void signalNextWidgetFocus(QKeyEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void leave(bool next, QKeyEvent *event);

    QString m_strTitle;
    QFont m_titleFont;
    QColor m_titleColor;
    ControlButton *m_pBackBtn = nullptr;
    ControlButton *m_pUpdateBtn = nullptr;
    ControlButton *m_pLogoBtn = nullptr;
    ControlButton *m_pPhotoBtn = nullptr;
    RowFocus<ControlButton> m_pFocusBtn;
    int m_nBarType = TitleBar_Sending;
    int m_bBackground = 0;
};
