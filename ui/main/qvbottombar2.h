#pragma once

#include "ui/main/rowkeys.h"
#include "ui/toolkit/qvtoolbutton.h"

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QVBoxLayout;

// The black strip along the bottom of the main window: minimise, switch role
// and settings. Reports a click as a BottomFunc_Type code and takes part in
// the remote-control key chain of the main window.
class QVBottomBar2 : public QWidget
{
    Q_OBJECT
public:
    QVBottomBar2(int w, int h, QWidget *parent = nullptr);

    void setFuncImage(const QStringList &paths);
    void initUiPos();

    void doLeft(QKeyEvent *event);
    void doRight(QKeyEvent *event);
    void doEnter(QKeyEvent *event);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Read-only view of the key focus, for the main window's tools and tests.
    QWidget *focusButton() const { return m_pFocusBtn.button(); }

public slots:
    void myKeyReleaseEvent(QKeyEvent *event);

signals:
    void clickedFunc(int nFunc);
    void signalPreWidgetFocus(QKeyEvent *event);
    void signalNextWidgetFocus(QKeyEvent *event);

private slots:
    void slotMinimum();
    void slotRoleSwitch();
    void slotSetting();

private:
    void setupForm();
    void leave(bool next, QKeyEvent *event);
    void fired(QVToolButton *button, int func, int usage);

    // The form, built by hand; the object names give the look.
    QGridLayout *gridLayout_2 = nullptr;
    QWidget *widget_2 = nullptr;
    QGridLayout *gridLayout = nullptr;
    QWidget *widget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFrame *line_1 = nullptr;
    QFrame *line_2 = nullptr;
    QVToolButton *toolButton_minimum = nullptr;
    QVToolButton *toolButton_roleSwitch = nullptr;
    QVToolButton *toolButton_setting = nullptr;

    // Only the count matters: it decides the key navigation.
    QList<QPixmap> m_imageList;
    RowFocus<QVToolButton> m_pFocusBtn;
};
