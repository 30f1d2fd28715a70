/*
 * Draws the strip of three icon buttons and turns mouse clicks and remote-control keys into
 * function codes. The event filter takes a mouse release and fires the button's clicked signal,
 * while doEnter fires the same signal for the button the keys have reached. Each clicked slot goes
 * through fired(), which reports the code, counts the use and puts the key focus on that button.
 * doLeft and doRight move that focus along the row and, at its ends, hand the key to the window by
 * signal. m_pFocusBtn holds the position for both kinds of input.
 */
#include "ui/main/qvbottombar2.h"

#include "stats/cybehaviorlib.h"
#include "ui/main/rowkeys.h"
#include "ui/main/uifunctypes.h"
#include "ui/toolkit/qvtoolbutton.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Only the width is held, to one pixel; the height stays unlimited, so the stretch of the
// surrounding column decides the length. The translucent background is what shows, since line
// widths of 0 leave the frame nothing to draw.
QFrame *separator(const QString &name, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setMaximumSize(1, 16777215);
    line->setStyleSheet(QStringLiteral("background-color: rgba(200,200,200,48);"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(0);
    line->setMidLineWidth(0);
    return line;
}

// A separator over 14/20 of the bar's height, centred.
QVBoxLayout *separatorColumn(const QString &name, QFrame *line)
{
    auto *column = new QVBoxLayout;
    column->setObjectName(name);
    column->setSpacing(0);
    column->addItem(new QSpacerItem(1, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(line);
    column->addItem(new QSpacerItem(1, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The spacers may shrink below their 40 px hint, so the ratio holds in a low bar too: a height
    // of 60 gives 9, 42 and 9.
    column->setStretch(0, 3);
    column->setStretch(1, 14);
    column->setStretch(2, 3);
    return column;
}

// The Preferred policy lets the button grow to its share of the row and to the full height of the
// bar, so the whole area takes clicks and shows the hover colour.
QVToolButton *toolButton(const QString &name, QWidget *parent)
{
    auto *button = new QVToolButton(parent);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    button->setText(QString());
    return button;
}

} // namespace

// The order matters: setupForm() creates the buttons, setFixedSize() gives the bar its real
// height, and only then can initUiPos() derive the icon size from height().
QVBottomBar2::QVBottomBar2(int w, int h, QWidget *parent)
    : QWidget(parent)
{
    setupForm();
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFixedSize(w, h);
    initUiPos();

    connect(toolButton_minimum, &QToolButton::clicked, this, &QVBottomBar2::slotMinimum);
    connect(toolButton_roleSwitch, &QToolButton::clicked, this, &QVBottomBar2::slotRoleSwitch);
    connect(toolButton_setting, &QToolButton::clicked, this, &QVBottomBar2::slotSetting);

    const QString style = QStringLiteral("QToolButton{ background-color:rgba(0,0,0,0)}\n"
                                         "QToolButton:hover{ background-color:rgb(32,32,32)}");
    for (QVToolButton *button : { toolButton_minimum, toolButton_roleSwitch, toolButton_setting }) {
        // The filter sees a release before the button does, which is what lets eventFilter()
        // replace the button's own click handling.
        button->installEventFilter(this);
        button->setStyleSheet(style);
    }
}

void QVBottomBar2::setupForm()
{
    setObjectName(QStringLiteral("QVBottomBar2"));
    setWindowTitle(QStringLiteral("QVBottomBar2"));
    // A starting size only; the constructor fixes the real one right after this method.
    QWidget::resize(1093, 55);

    gridLayout_2 = new QGridLayout(this);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);

    widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    // A style sheet without a selector also applies to the child widgets, so the separators and
    // buttons carry background rules of their own.
    widget_2->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);"));
    gridLayout = new QGridLayout(widget_2);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    widget = new QWidget(widget_2);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    toolButton_minimum = toolButton(QStringLiteral("toolButton_minimum"), widget);
    toolButton_roleSwitch = toolButton(QStringLiteral("toolButton_roleSwitch"), widget);
    toolButton_setting = toolButton(QStringLiteral("toolButton_setting"), widget);
    line_1 = separator(QStringLiteral("line_1"), widget);
    line_2 = separator(QStringLiteral("line_2"), widget);
    verticalLayout = separatorColumn(QStringLiteral("verticalLayout"), line_1);
    verticalLayout_2 = separatorColumn(QStringLiteral("verticalLayout_2"), line_2);

    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(toolButton_minimum);
    horizontalLayout->addLayout(verticalLayout);
    horizontalLayout->addWidget(toolButton_roleSwitch);
    horizontalLayout->addLayout(verticalLayout_2);
    horizontalLayout->addWidget(toolButton_setting);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // One factor for each item in the order added above; the separator columns have 0 and keep
    // their single pixel. In a row 802 px wide the other 800 px are shared in eighths: 200, 100,
    // 200, 100 and 200.
    const int stretches[] = { 2, 1, 0, 2, 0, 1, 2 };
    for (int i = 0; i < 7; ++i)
        horizontalLayout->setStretch(i, stretches[i]);

    gridLayout->addWidget(widget, 0, 0, 1, 1);
    gridLayout_2->addWidget(widget_2, 0, 0, 1, 1);
}

// The icons are squares of two thirds of the bar's height at the time of the call, rounded down: a
// height of 55 gives 36.
void QVBottomBar2::initUiPos()
{
    const int s = height() * 2 / 3;
    for (QVToolButton *button : { toolButton_minimum, toolButton_roleSwitch, toolButton_setting })
        button->setIconSize(QSize(s, s));
}

// Three pictures show all the buttons, one leaves only the setting button visible, and any other
// count leaves the buttons as they are. The list is refilled in each case, and a path that cannot
// be loaded still adds a null pixmap, so the count follows the paths given.
void QVBottomBar2::setFuncImage(const QStringList &paths)
{
    m_imageList.clear();
    for (const QString &path : paths) {
        QPixmap pixmap(path);
        pixmap.setDevicePixelRatio(2.0);
        m_imageList.append(pixmap);
    }
    if (paths.size() == 3) {
        toolButton_minimum->setPixmap(QPixmap(paths.at(0)));
        toolButton_roleSwitch->setPixmap(QPixmap(paths.at(1)));
        toolButton_setting->setPixmap(QPixmap(paths.at(2)));
        toolButton_minimum->show();
        toolButton_roleSwitch->show();
        toolButton_setting->show();
    } else if (paths.size() == 1) {
        toolButton_minimum->setPixmap(QPixmap(paths.at(0)));
        toolButton_minimum->hide();
        toolButton_roleSwitch->hide();
        toolButton_setting->show();
    }
    update();
}

bool QVBottomBar2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == toolButton_minimum || watched == toolButton_roleSwitch || watched == toolButton_setting)) {
        // Fired on release wherever the press was. The press already put the
        // button down; it is let up here, as the release that would do so is eaten.
        auto *button = static_cast<QVToolButton *>(watched);
        button->setDown(false);
        // click() goes through the button's full press and release and does nothing on a disabled
        // button; the other two only have their signal sent.
        if (button == toolButton_setting)
            button->click();
        else
            emit button->clicked(false);
        // The arrows go on from the clicked button, but Return fires nothing
        // until the keys reach a button again.
        for (QVToolButton *b : { toolButton_minimum, toolButton_roleSwitch, toolButton_setting })
            b->clearFocus();
        // Has to follow the click: the connected slot has by now run fired(), whose reach() would
        // otherwise have the last word.
        m_pFocusBtn.takenByMouse();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A key that walkRow does not take is marked as ignored, so it does not count as handled.
void QVBottomBar2::myKeyReleaseEvent(QKeyEvent *event)
{
    if (!walkRow(this, event))
        event->ignore();
}

void QVBottomBar2::doEnter(QKeyEvent *)
{
    // The button the keys reached; the window's own focus may sit elsewhere
    // while it is not active.
    if (QVToolButton *button = m_pFocusBtn.pressable())
        emit button->clicked(false);
}

// The button is let go before the signal, because the window passes the key on inside the emit and
// it may come back here; doLeft and doRight must then find no button.
void QVBottomBar2::leave(bool next, QKeyEvent *event)
{
    m_pFocusBtn.leave();
    if (next)
        emit signalNextWidgetFocus(event);
    else
        emit signalPreWidgetFocus(event);
}

// The row is entered at its right end: the first call reaches the setting button, the next two
// role switch and minimise, and the fourth leaves. With a single picture the second call already
// leaves.
void QVBottomBar2::doLeft(QKeyEvent *event)
{
    // A hidden bar is stepped over, so the key chain does not stop at something the user cannot
    // see.
    if (isHidden()) {
        emit signalPreWidgetFocus(event);
        return;
    }
    const QVToolButton *focused = m_pFocusBtn.button();
    if (!focused)
        m_pFocusBtn.reach(toolButton_setting);
    else if (focused == toolButton_minimum)
        leave(false, event);
    else if (focused == toolButton_roleSwitch)
        m_pFocusBtn.reach(toolButton_minimum);
    else if (m_imageList.size() == 1)
        leave(false, event);
    else
        m_pFocusBtn.reach(toolButton_roleSwitch);
}

// The mirror of doLeft: enters at minimise and leaves after setting. With a single picture it
// enters at the setting button, the only one visible.
void QVBottomBar2::doRight(QKeyEvent *event)
{
    if (isHidden()) {
        emit signalNextWidgetFocus(event);
        return;
    }
    const QVToolButton *focused = m_pFocusBtn.button();
    if (!focused)
        m_pFocusBtn.reach(m_imageList.size() == 1 ? toolButton_setting : toolButton_minimum);
    else if (focused == toolButton_minimum)
        m_pFocusBtn.reach(toolButton_roleSwitch);
    else if (focused == toolButton_roleSwitch)
        m_pFocusBtn.reach(toolButton_setting);
    else
        leave(true, event);
}

// The focus is set last, since clickedFunc runs the window's whole page change before it returns.
void QVBottomBar2::fired(QVToolButton *button, int func, int usage)
{
    emit clickedFunc(func);
    QVUIDataManager::GetInstance()->recordBehavior(usage);
    m_pFocusBtn.reach(button);
}

// This slot and the two below differ only in their codes; mouse and keys both arrive through the
// clicked signal.
void QVBottomBar2::slotMinimum()
{
    fired(toolButton_minimum, BottomFunc_Minimize, Behavior_BottomMinimum);
}

void QVBottomBar2::slotRoleSwitch()
{
    fired(toolButton_roleSwitch, BottomFunc_SwitchRole, Behavior_BottomRoleSwitch);
}

void QVBottomBar2::slotSetting()
{
    fired(toolButton_setting, BottomFunc_Setting, Behavior_OpenSetting);
}
