/*
 * Builds the main settings page, fills its rows from the application and UI data, and reports most
 * changes as signals to the page's owner. The radio pairs, the help switch and the device name are
 * handled here first. The constructor's order matters: rows are hidden before m_focusItems is
 * filtered by visibility, and that list then decides which rows get fonts, widths and key focus.
 * reLayoutItems places the shown rows from top to bottom and the separators from the finished
 * rows. The keys keep their position in m_currentItem and may scroll the whole page to keep the
 * focused row in view.
 */
#include "ui/pages/qvsettingmainpanelitem.h"

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "ui/pages/qvsettinglabelitem.h"
#include "ui/pages/qvsettingradioitem2.h"
#include "ui/pages/settingfocusframe.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/focusscroll.h"
#include "ui/toolkit/qvclickbtnitem.h"
#include "ui/toolkit/qvline.h"
#include "ui/toolkit/qvscenelineedit.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QGraphicsScene>
#include <QKeyEvent>

namespace {

// The layout takes spacers 0, 5 and 7 by index, so the count cannot go below 8.
constexpr int labelItemCount = 8;
constexpr int lineCount = 14;
constexpr int shownLineCount = 9;

QFont rowFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(qMax(1, pixelSize));
    return font;
}

} // namespace

QVSettingMainPanelItem::QVSettingMainPanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    AppGlobalData *data = AppGlobalData::d();
    const int rowW = ui->settingRowWidth;
    const int rowH = ui->settingRowHeight;
    // The value's meaning depends on the mode: the text of an edit field, the state of a switch,
    // or the status text at the row's end.
    auto makeRow = [&](int mode, const QVariant &value) {
        auto *row = new ControlSettingBtn(rowW, rowH, QString(), this);
        row->setBtnMode(mode, value);
        return row;
    };

    // 1. Device name and discoverable switch.
    m_deviceName = data->getLocalDevice()->name;
    // The field starts with the same text as m_deviceName, against which slotDeviceNameEdited
    // later compares each edit.
    m_pDeviceItem = makeRow(ControlSettingBtn::Mode_LineEdit, m_deviceName);
    m_pAllowFoundItem = makeRow(ControlSettingBtn::Mode_Switch, data->getFoundout());
    connect(m_pDeviceItem, &ControlSettingBtn::editFinished, this, &QVSettingMainPanelItem::slotDeviceNameEdited);
    connect(m_pAllowFoundItem, &ControlSettingBtn::statueChanged, this,
            &QVSettingMainPanelItem::signalAllowFoundStatueChanged);

    // 2. Switches kept in step with the settings but not shown.
    m_pAirPlayItem = makeRow(ControlSettingBtn::Mode_Switch, data->getAppleAirplay());
    connect(m_pAirPlayItem, &ControlSettingBtn::statueChanged, this, &QVSettingMainPanelItem::signalAirPlayStatueChanged);
    m_pAllowControlItem = makeRow(ControlSettingBtn::Mode_Switch, data->getOperate());
    connect(m_pAllowControlItem, &ControlSettingBtn::statueChanged, this,
            &QVSettingMainPanelItem::signalAllowControlStatueChanged);
    m_pBootItem = makeRow(ControlSettingBtn::Mode_Switch, data->getAutoRun());
    connect(m_pBootItem, &ControlSettingBtn::statueChanged, this, &QVSettingMainPanelItem::signalBootStatueChanged);
    m_pMinItem = makeRow(ControlSettingBtn::Mode_Switch, data->getStartMini());
    connect(m_pMinItem, &ControlSettingBtn::statueChanged, this, &QVSettingMainPanelItem::signalMinStatueChanged);
    // Hidden before the key list is filtered below; they still hold their state for setSettingUI
    // and settingState.
    for (ControlSettingBtn *row : { m_pAirPlayItem, m_pAllowControlItem, m_pBootItem, m_pMinItem })
        row->hide();

    // 3. Language value, update (hidden) and about entry.
    m_pLanguageItem = new ControlSettingBtn(rowW, rowH, QString(), this);
    // A type outside these cases sets neither mode nor text, and the row stays as it was
    // constructed.
    switch (ui->languageType) {
    case -1:
        m_pLanguageItem->setBtnMode(ControlSettingBtn::Mode_Status, tr("Auto"));
        break;
    case QVUIDataManager::Language_Simplified:
        m_pLanguageItem->setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("中文"));
        break;
    case QVUIDataManager::Language_Traditional:
        m_pLanguageItem->setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("繁體中文"));
        break;
    case QVUIDataManager::Language_English:
        m_pLanguageItem->setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("English"));
        break;
    default:
        break;
    }
    connect(m_pLanguageItem, &ControlSettingBtn::statueChanged, this,
            &QVSettingMainPanelItem::signalLanguageStatueChanged);
    m_pUpdateItem = makeRow(ControlSettingBtn::Mode_Status, tr("The latest version"));
    connect(m_pUpdateItem, &ControlSettingBtn::checked, this, &QVSettingMainPanelItem::signalUpdateChecked);
    m_pUpdateItem->hide();
    m_pAboutItem = makeRow(ControlSettingBtn::Mode_Status, QStringLiteral(">"));
    connect(m_pAboutItem, &ControlSettingBtn::statueChanged, this, &QVSettingMainPanelItem::signalAboutStatueChanged);

    // 4. Exit.
    m_pExitItem = new QVClickBtnItem(int(ui->exitButtonWidth * 0.5), int(rowH * 0.125 * 7), QString(), this);
    m_pExitItem->setTextFont(ui->normalFont);
    m_pExitItem->setNormalBackgroundColor(QColor(247, 147, 30, 255));
    m_pExitItem->setPressedBackgroundColor(QColor(211, 119, 28, 255));
    connect(m_pExitItem, &QVClickBtnItem::clicked, this, &QVSettingMainPanelItem::signalExitClicked);

    // 5. The two radio pairs (role at start, projection mode), not shown.
    m_pBeSenderItem = new QVSettingRadioItem2(this);
    m_pBeReceiverItem = new QVSettingRadioItem2(this);
    m_pPriorityMirrorItem = new QVSettingRadioItem2(this);
    m_pPriorityPhotoItem = new QVSettingRadioItem2(this);
    for (QVSettingRadioItem2 *radio : { m_pBeSenderItem, m_pBeReceiverItem, m_pPriorityMirrorItem, m_pPriorityPhotoItem })
        radio->resize(rowW, rowH);
    // The first marks are set before the signals are connected, so building the page cannot run
    // the slots that write the settings.
    resetItemState();
    connect(m_pBeSenderItem, &QVGraphicsObject::clicked, this, &QVSettingMainPanelItem::slotBeSenderItemClicked);
    connect(m_pBeReceiverItem, &QVGraphicsObject::clicked, this, &QVSettingMainPanelItem::slotBeReceiverItemClicked);
    connect(m_pPriorityMirrorItem, &QVGraphicsObject::clicked, this,
            &QVSettingMainPanelItem::slotPriorityMirrorItemClicked);
    connect(m_pPriorityPhotoItem, &QVGraphicsObject::clicked, this,
            &QVSettingMainPanelItem::slotPriorityPhotoItemClicked);
    // Like the switches above, the radios must be hidden before the key list is filtered, or the
    // keys would stop at rows nobody sees.
    for (QVSettingRadioItem2 *radio : { m_pBeSenderItem, m_pBeReceiverItem, m_pPriorityMirrorItem, m_pPriorityPhotoItem })
        radio->hide();

    // 6. Spacers; only 0, 5 and 7 stand between shown rows.
    for (int i = 0; i < labelItemCount; ++i) {
        auto *label = new QVSettingLabelItem(this);
        // Half a row high, which gives the gap between two groups of rows.
        label->resize(rowW, rowH / 2);
        m_pLabelItems.append(label);
    }
    for (int i : { 1, 2, 3, 4, 6 })
        m_pLabelItems.at(i)->hide();

    // 7. Help information switch, handled here.
    m_pHelpInfoShowedItem = makeRow(ControlSettingBtn::Mode_Switch, ui->showHelpTipBar);
    connect(m_pHelpInfoShowedItem, &ControlSettingBtn::statueChanged, this,
            &QVSettingMainPanelItem::slotHelpInfoShowedItemClicked);

    // 8. The rows the keys walk through: every row, less the hidden ones.
    m_focusItems = { m_pDeviceItem,         m_pAllowFoundItem,     m_pAirPlayItem,     m_pAllowControlItem,
                     m_pBeSenderItem,       m_pBeReceiverItem,     m_pPriorityMirrorItem, m_pPriorityPhotoItem,
                     m_pHelpInfoShowedItem, m_pBootItem,           m_pMinItem,         m_pLanguageItem,
                     m_pUpdateItem,         m_pAboutItem,          m_pExitItem };
    // Runs backwards because removeAt shifts the later entries down. An item also counts as
    // invisible while its parent is hidden, so the page itself must be visible here or the list
    // would end up empty.
    for (int i = m_focusItems.size() - 1; i >= 0; --i) {
        if (!m_focusItems.at(i)->isVisible())
            m_focusItems.removeAt(i);
    }

    // 9. Row fonts from the row height.
    const QFont font = rowFont(int(m_pDeviceItem->boundingRect().height() * 0.2666666805744171));
    for (QGraphicsItem *item : qAsConst(m_focusItems)) {
        // The type number tells the setting rows apart and makes the static cast valid. The Exit
        // button matches neither branch and keeps the normal font set above.
        if (item->type() == ControlSettingBtn::ControlSettingBtnType)
            static_cast<ControlSettingBtn *>(item)->setFont(font);
        else if (auto *radio = dynamic_cast<QVSettingRadioItem2 *>(item))
            radio->setFont(font);
    }

    // 10. Separators; the last five belong to the hidden rows.
    for (int i = 0; i < lineCount; ++i) {
        auto *line = new QVLine(0, 0, 0, 0, this);
        if (i >= shownLineCount)
            line->hide();
        m_pLines.append(line);
    }

    // Created after the rows, so that among siblings of equal z value it is drawn over them.
    m_pFocusFrame = new SettingFocusFrame(this);
    applyTitles();
}

// Sets the titles for both the constructor and retranslateUi. It touches the hidden rows too, so
// it can only run once all of them exist.
void QVSettingMainPanelItem::applyTitles()
{
    m_pDeviceItem->setTitleText(tr("Device name"));
    m_pAllowFoundItem->setTitleText(tr("Can be long time projected"));
    m_pAirPlayItem->setTitleText(tr("AirPlay projection"));
    m_pAllowControlItem->setTitleText(tr("To be control"));
    m_pBootItem->setTitleText(tr("Boot automatically"));
    m_pMinItem->setTitleText(tr("Boot minimization"));
    m_pLanguageItem->setTitleText(tr("Multi language"));
    m_pUpdateItem->setTitleText(tr("Update"));
    m_pAboutItem->setTitleText(tr("About"));
    m_pHelpInfoShowedItem->setTitleText(tr("Help information"));
    m_pExitItem->setText(tr("Exit"));
    m_pBeSenderItem->setText(tr("Send wireless projection mode"));
    m_pBeReceiverItem->setText(tr("Accept wireless projection mode"));
    m_pPriorityMirrorItem->setText(tr("Priority mirror mode"));
    m_pPriorityPhotoItem->setText(tr("Priority projection albums mode"));
}

// Maps a function to its switch row. Anything that has no switch gives null, which both callers
// check.
ControlSettingBtn *QVSettingMainPanelItem::switchRow(Func_Type type) const
{
    switch (type) {
    case Func_AllowFound:
        return m_pAllowFoundItem;
    case Func_Airplay:
        return m_pAirPlayItem;
    case Func_AllowControl:
        return m_pAllowControlItem;
    case Func_Boot:
        return m_pBootItem;
    case Func_Min:
        return m_pMinItem;
    default:
        return nullptr;
    }
}

// A type without a switch is ignored.
void QVSettingMainPanelItem::setSettingUI(Func_Type type, bool checked)
{
    if (ControlSettingBtn *row = switchRow(type))
        row->setChecked(checked);
}

// False means either that the switch is off or that the type has no switch row.
bool QVSettingMainPanelItem::settingState(Func_Type type) const
{
    const ControlSettingBtn *row = switchRow(type);
    return row && row->isChecked();
}

void QVSettingMainPanelItem::setAllowFoundItemChecked(bool checked)
{
    m_pAllowFoundItem->setChecked(checked);
}

void QVSettingMainPanelItem::setDeviceItemDisableInput(bool disable)
{
    m_pDeviceItem->disableInput(disable);
}

bool QVSettingMainPanelItem::isDeviceItemInputDisabled() const
{
    return !m_pDeviceItem->isInputEnabled();
}

void QVSettingMainPanelItem::setLanguageItemText(const QString &text)
{
    m_pLanguageItem->setStatueText(text);
}

// Both "need" states show the red point and the same text; Update_NeedChecked also ends the
// checking display. An unknown state leaves the row as it is.
void QVSettingMainPanelItem::setUpdateItemState(int state)
{
    switch (state) {
    case Update_Need:
    case Update_NeedChecked:
        m_pUpdateItem->showRedPoint(true);
        m_pUpdateItem->setStatueText(tr("Need To update"));
        if (state == Update_NeedChecked)
            m_pUpdateItem->showChecking(false);
        break;
    case Update_Latest:
        m_pUpdateItem->showRedPoint(false);
        m_pUpdateItem->setStatueText(tr("The latest version"));
        break;
    default:
        break;
    }
}

// Sets both radios of each pair from the shared UI data, so exactly one of them is marked. Any
// projection mode other than 0 counts as photo first.
void QVSettingMainPanelItem::resetItemState()
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    m_pBeReceiverItem->setChecked(!ui->beSender);
    m_pBeSenderItem->setChecked(ui->beSender);
    const bool photo = ui->projectionMode != 0;
    m_pPriorityMirrorItem->setChecked(!photo);
    m_pPriorityPhotoItem->setChecked(photo);
}

void QVSettingMainPanelItem::retranslateUi()
{
    applyTitles();
    m_pUpdateItem->setStatueText(tr("The latest version"));
}

void QVSettingMainPanelItem::reLayoutItems()
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const double W = m_rect.width();

    // A page narrower than the standard row gets rows of 80% of its width: with W 1000 and a
    // standard of 1200 they become 800 wide, which leaves a margin on each side.
    const int R = int(ui->settingRowWidth <= W ? double(ui->settingRowWidth) : W * 0.8);
    const QFont font = rowFont(int(m_pDeviceItem->boundingRect().height() * 0.25));
    // Only the rows in the key list are adapted; the hidden ones keep the width and font they had.
    for (QGraphicsItem *item : qAsConst(m_focusItems)) {
        if (item->type() == ControlSettingBtn::ControlSettingBtnType) {
            auto *row = static_cast<ControlSettingBtn *>(item);
            row->setWidth(R);
            row->setFont(font);
        } else if (auto *radio = dynamic_cast<QVSettingRadioItem2 *>(item)) {
            radio->setWidth(R);
            radio->setFont(font);
        } else if (auto *label = dynamic_cast<QVSettingLabelItem *>(item)) {
            label->setWidth(R);
        }
    }

    // Taken after the widths were set, since the device row's new width decides the left edge of
    // the whole column.
    const int x0 = int((W - m_pDeviceItem->boundingRect().width()) * 0.5);
    // From top to bottom, each spacer between two groups. About and Exit are placed separately
    // because their gaps differ.
    const QList<QGraphicsItem *> stack = { m_pDeviceItem,       m_pLabelItems.at(0), m_pAllowFoundItem,
                                           m_pLabelItems.at(5), m_pHelpInfoShowedItem, m_pLabelItems.at(7),
                                           m_pLanguageItem };
    // Starts half a row down, and each item begins where the last one ended. With rows of 60 and
    // spacers of 30 the device row stands at 30, the discoverable switch at 120, the help switch
    // at 210 and the language row at 300.
    double y = int(0.5 * m_pDeviceItem->boundingRect().height());
    for (QGraphicsItem *item : stack) {
        item->setPos(x0, y);
        y = int(y + item->boundingRect().height());
    }

    const double languageY = m_pLanguageItem->y();
    const double languageH = m_pLanguageItem->boundingRect().height();
    // In the same example this is 300 + 66 + 4 = 370, a gap of 10 under the language row.
    m_pAboutItem->setPos(x0, int(languageY + (languageH + 6)) + 4);
    // The 4 is taken off again before the Exit button is placed: 366 + 66 + 30 = 462, which is 32
    // below the About row's end.
    const double b = m_pAboutItem->y() - 4;
    const double aboutH = m_pAboutItem->boundingRect().height();
    const QRectF exitBox = m_pExitItem->boundingRect();
    m_pExitItem->setPos(int((W - exitBox.width()) * 0.5), int(b + (aboutH + 6)) + 30);
    // Leaves 150 free under the button, so one 52 high at 462 makes the page 664 high.
    setBoundingRectHeight(int(m_pExitItem->y() + exitBox.height()) + 150);

    // An indent moves the line's left end and shortens it by the same amount, so the right ends
    // stay aligned. The rows must already be in place, since x and the heights are read from them.
    auto place = [&](int index, double lineY, int indent = 0) {
        QVLine *line = m_pLines.at(index);
        line->setLineWidth(R - indent);
        line->setPos(m_pDeviceItem->x() + indent, lineY);
    };
    auto bottom = [](const QGraphicsItem *item) { return item->y() + item->boundingRect().height(); };
    place(0, m_pDeviceItem->y() + 3);
    place(1, bottom(m_pDeviceItem) + 3);
    place(2, bottom(m_pLabelItems.at(0)) - 3);
    place(3, bottom(m_pAllowFoundItem) + 3);
    place(4, m_pHelpInfoShowedItem->y() + 3);
    place(5, bottom(m_pHelpInfoShowedItem) - 3);
    place(6, languageY - 3);
    // Indented by 20 because it parts two rows of one group, language and About.
    place(7, bottom(m_pLanguageItem) + 3, 20);
    place(8, bottom(m_pAboutItem) + 3);

    // Comes last, when the current row has its final place and width.
    m_pFocusFrame->follow(m_currentItem.data());
}

QGraphicsItem *QVSettingMainPanelItem::focusItem() const
{
    return m_currentItem.data();
}

// ---- rows handled here ----

void QVSettingMainPanelItem::slotBeSenderItemClicked(bool ok)
{
    // Only the radio being switched on writes the setting; a report of false changes nothing.
    if (!ok)
        return;
    QVUIDataManager::GetInstance()->beSender = true;
    // The two radios do not know of each other, so the partner's mark is cleared here.
    m_pBeReceiverItem->setChecked(false);
}

void QVSettingMainPanelItem::slotBeReceiverItemClicked(bool ok)
{
    if (!ok)
        return;
    QVUIDataManager::GetInstance()->beSender = false;
    m_pBeSenderItem->setChecked(false);
}

void QVSettingMainPanelItem::slotPriorityMirrorItemClicked(bool ok)
{
    if (!ok)
        return;
    // Works like the role pair: the chosen radio writes the mode and then clears its partner.
    QVUIDataManager::GetInstance()->projectionMode = QVUIDataManager::Projection_ScreenFirst;
    m_pPriorityPhotoItem->setChecked(false);
}

void QVSettingMainPanelItem::slotPriorityPhotoItemClicked(bool ok)
{
    if (!ok)
        return;
    QVUIDataManager::GetInstance()->projectionMode = QVUIDataManager::Projection_PhotoFirst;
    m_pPriorityMirrorItem->setChecked(false);
}

void QVSettingMainPanelItem::slotHelpInfoShowedItemClicked(bool ok)
{
    // Written straight to the shared UI data in both directions; no signal of this page reports
    // it.
    QVUIDataManager::GetInstance()->showHelpTipBar = ok;
}

void QVSettingMainPanelItem::slotDeviceNameEdited(const QString &text)
{
    // The field reports every time it loses the keyboard. A blank name would
    // leave the device nameless on every peer, so the last one comes back; an
    // unchanged one is no change to announce.
    const QString name = text.trimmed();
    if (name.isEmpty() || name == m_deviceName) {
        if (QVSceneLineEdit *edit = m_pDeviceItem->lineEdit()) {
            // The text is set only when it differs, for instance when blanks were typed around an
            // unchanged name.
            if (edit->text() != m_deviceName)
                edit->setText(m_deviceName);
        }
        return;
    }
    // Stored before the signal, so when the field next loses the keyboard with the same text it is
    // taken as unchanged.
    m_deviceName = name;
    if (QVSceneLineEdit *edit = m_pDeviceItem->lineEdit()) {
        // Shows the name as it is announced: " Desk " becomes "Desk" in the field too.
        if (edit->text() != name)
            edit->setText(name);
    }
    emit signalDeviceNameChanged(name);
}

// ---- keys ----

void QVSettingMainPanelItem::focusEntry(int index, bool down)
{
    // The index must lie inside m_focusItems; doUp and doDown check this before they call.
    QGraphicsItem *entry = m_focusItems.at(index);
    entry->setFocus(Qt::OtherFocusReason);
    // The cast holds because the rows, radios and button in this list are all graphics objects; an
    // entry that is a plain QGraphicsItem would break it.
    m_currentItem = static_cast<QGraphicsObject *>(entry);

    // Keep the entry clear of the scene's top and of its lowest 200 px.
    const double S = scene() ? scene()->sceneRect().height() : m_rect.height();
    // The position is asked for in scene and in page coordinates, as the page itself may already
    // be scrolled. Without a result the page stays where it is; otherwise only its y changes.
    if (const auto y = panelYForFocus(mapToScene(entry->pos()).y(), entry->y(), entry->boundingRect().height(), S, down))
        setPos(scenePos().x(), *y);
    // Done after a possible scroll, so the frame is fitted to the row's final place.
    m_pFocusFrame->follow(m_currentItem.data());
}

void QVSettingMainPanelItem::doLeft(QKeyEvent *event)
{
    // The page is one column, so Left and Right are treated as Up and Down.
    doUp(event);
}

void QVSettingMainPanelItem::doRight(QKeyEvent *event)
{
    doDown(event);
}

void QVSettingMainPanelItem::doUp(QKeyEvent *event)
{
    // With no rows the event goes straight on; otherwise the last index below would be -1.
    if (m_focusItems.isEmpty()) {
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalPreWidgetFocus(event);
        return;
    }
    QGraphicsObject *current = m_currentItem.data();
    // No current row means the focus comes in from below, so it starts at the last entry.
    if (!current) {
        focusEntry(m_focusItems.size() - 1, false);
        return;
    }
    current->clearFocus();
    const int index = m_focusItems.indexOf(current);
    // True for the first row and for an item not in the list, where indexOf gives -1. Position and
    // frame are cleared before the signal, so the page has let go of the focus when the receiver
    // acts.
    if (index <= 0) {
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalPreWidgetFocus(event);
        return;
    }
    focusEntry(index - 1, false);
}

void QVSettingMainPanelItem::doDown(QKeyEvent *event)
{
    if (m_focusItems.isEmpty()) {
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalNextWidgetFocus(event);
        return;
    }
    QGraphicsObject *current = m_currentItem.data();
    // Entering from above starts at the first row, and the direction is passed on for the
    // scrolling.
    if (!current) {
        focusEntry(0, true);
        return;
    }
    current->clearFocus();
    const int index = m_focusItems.indexOf(current);
    // The last row, or an item not in the list, hands the event to the next widget; there is no
    // wrapping round.
    if (index < 0 || index == m_focusItems.size() - 1) {
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalNextWidgetFocus(event);
        return;
    }
    focusEntry(index + 1, true);
}

void QVSettingMainPanelItem::doEnter(QKeyEvent *)
{
    QGraphicsObject *current = m_currentItem.data();
    if (!current)
        return;
    // Each kind of entry is activated in its own way: a setting row runs its click handling, while
    // for a radio or the button the signal is emitted from here.
    if (current->type() == ControlSettingBtn::ControlSettingBtnType) {
        auto *row = static_cast<ControlSettingBtn *>(current);
        row->btnClicked();
        row->onFocused(true);
    } else if (auto *radio = qobject_cast<QVSettingRadioItem2 *>(current)) {
        // setChecked marks only this radio; the emitted signal then runs the slot that stores the
        // choice and clears the partner.
        radio->setChecked(true);
        emit radio->clicked(true);
    } else if (auto *button = qobject_cast<QVClickBtnItem *>(current)) {
        // Reaches the owner as signalExitClicked, just as a click with the mouse does.
        emit button->clicked();
    }
}
