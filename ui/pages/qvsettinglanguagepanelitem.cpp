/*
 * Shows the languages as a column of rows of which one is checked. A row's checked signal reaches
 * slotLanguageItemChanged, which moves the mark, announces the title and index, and records the
 * choice. A row's index is the language type plus one, and this ties the order of the titles to
 * the stored setting. The keys move m_currentItem and the focus frame through the same list and
 * pass the event on at its ends.
 */
#include "ui/pages/qvsettinglanguagepanelitem.h"

#include "stats/cybehaviorlib.h"
#include "ui/pages/settingfocusframe.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/qvline.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QKeyEvent>

namespace {

QFont rowFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(qMax(1, pixelSize));
    return font;
}

} // namespace

QVSettingLanguagePanelItem::QVSettingLanguagePanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
    QVUIDataManager *ui = QVUIDataManager::GetInstance();
    // The order is fixed: the first row stands for type -1, the next ones for 0, 1 and 2.
    const QStringList titles = { tr("Auto"), QStringLiteral("简体中文"), QStringLiteral("繁体中文"),
                                 QStringLiteral("English") };
    const QString checkMark = QVUIDataManager::getAppPath() + QStringLiteral("/skin/icon_check.png");
    for (int i = 0; i < titles.size(); ++i) {
        auto *row = new ControlSettingBtn(ui->settingRowWidth, ui->settingRowHeight, titles.at(i), this);
        connect(row, &ControlSettingBtn::checked, this, &QVSettingLanguagePanelItem::slotLanguageItemChanged);
        row->setBtnMode(ControlSettingBtn::Mode_Icon, checkMark);
        row->setPos((m_rect.width() - row->boundingRect().width()) * 0.5,
                    i * row->boundingRect().height() + ui->languageListTop);
        m_languageItems.append(row);
    }

    // The stored choice is checked when the data manager has kept it in range;
    // anything else follows the system, like the "Auto" row.
    int checkedIndex = ui->languageType + 1;
    // Type 2 gives index 3, the English row; a type of 7 would give 8, which is outside the list
    // and falls back to 0.
    if (checkedIndex < 0 || checkedIndex >= m_languageItems.size())
        checkedIndex = 0;
    ControlSettingBtn *checkedRow = m_languageItems.at(checkedIndex);
    checkedRow->setChecked(true);
    setChildrenFont(rowFont(int(checkedRow->boundingRect().height() * 0.2666666805744171)));

    // reLayoutItems takes one line for each row by index, so there must be at least as many lines
    // as rows.
    for (int i = 0; i < 5; ++i)
        m_pLines.append(new QVLine(0, 0, 0, 0, this));

    m_pFocusFrame = new SettingFocusFrame(this);
}

void QVSettingLanguagePanelItem::setChildrenFont(const QFont &font)
{
    for (ControlSettingBtn *row : qAsConst(m_languageItems))
        row->setFont(font);
}

void QVSettingLanguagePanelItem::reLayoutItems()
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const double W = m_rect.width();
    const int R = int(ui->settingRowWidth <= W ? double(ui->settingRowWidth) : W);
    setChildrenFont(rowFont(int(m_languageItems.first()->boundingRect().height() * 0.25)));
    for (int i = 0; i < m_languageItems.size(); ++i) {
        ControlSettingBtn *row = m_languageItems.at(i);
        row->setWidth(R);
        const QRectF box = row->boundingRect();
        const double x = (W - box.width()) * 0.5;
        // With rows 60 high the first spans 18 to 78 and its line lies at 69, 9 above the next
        // row's top.
        row->setPos(x, i * box.height() + 18);
        QVLine *line = m_pLines.at(i);
        line->setPos(x, (i + 1) * box.height() + 9);
        line->setLineWidth(int(box.width()));
    }
    m_pFocusFrame->follow(m_currentItem.data());
}

QGraphicsItem *QVSettingLanguagePanelItem::focusItem() const
{
    return m_currentItem.data();
}

// Makes the rows exclusive: all are unchecked and the sender is checked again, so a click on the
// checked row leaves it checked.
void QVSettingLanguagePanelItem::slotLanguageItemChanged(ControlSettingBtn *row)
{
    int index = -1;
    for (int i = 0; i < m_languageItems.size(); ++i) {
        ControlSettingBtn *item = m_languageItems.at(i);
        if (item == row)
            index = i;
        item->setChecked(false);
    }
    row->setChecked(true);
    emit signalItemChanged(row->getTitleText(), index);
    // The behaviour codes are counted up from the Auto row; an index of -1, for a row not in the
    // list, is not recorded.
    if (index >= 0 && index <= 3)
        QVUIDataManager::GetInstance()->recordBehavior(Behavior_LanguageAuto + index);
}

void QVSettingLanguagePanelItem::focusRow(ControlSettingBtn *row)
{
    row->setFocus(Qt::OtherFocusReason);
    m_currentItem = row;
    m_pFocusFrame->follow(row);
}

void QVSettingLanguagePanelItem::doLeft(QKeyEvent *)
{
}

void QVSettingLanguagePanelItem::doRight(QKeyEvent *)
{
}

void QVSettingLanguagePanelItem::doUp(QKeyEvent *event)
{
    auto *current = qobject_cast<ControlSettingBtn *>(m_currentItem.data());
    // Nothing is current yet, so Up enters the column at its last row.
    if (!m_languageItems.isEmpty() && !current && !m_currentItem) {
        focusRow(m_languageItems.last());
        return;
    }
    if (current)
        current->clearFocus();
    const int index = m_languageItems.indexOf(current);
    // The first row and the -1 of an unknown item both leave the page, with position and frame
    // cleared before the signal.
    if (index <= 0) {
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalPreWidgetFocus(event);
        return;
    }
    focusRow(m_languageItems.at(index - 1));
}

void QVSettingLanguagePanelItem::doDown(QKeyEvent *event)
{
    auto *current = qobject_cast<ControlSettingBtn *>(m_currentItem.data());
    if (!m_languageItems.isEmpty() && !current && !m_currentItem) {
        focusRow(m_languageItems.first());
        return;
    }
    if (current)
        current->clearFocus();
    const int index = m_languageItems.indexOf(current);
    // After the last row the event goes to the next widget instead of wrapping round to the first.
    if (index < 0 || index == m_languageItems.size() - 1) {
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalNextWidgetFocus(event);
        return;
    }
    focusRow(m_languageItems.at(index + 1));
}

void QVSettingLanguagePanelItem::doEnter(QKeyEvent *)
{
    // Enter runs the current row's own click handling; without a current row nothing happens.
    if (auto *current = qobject_cast<ControlSettingBtn *>(m_currentItem.data()))
        current->btnClicked();
}
