/*
 * Builds the about page once in the constructor and then only moves, resizes and retitles its
 * items. reLayoutItems stacks the band and the rows from the top, while placeFootLines works up
 * from the height the page was given, so the two meet only on a short page. A click on a row is
 * turned into a signal or, for Evaluate, into opening a web page. The keys walk through
 * m_focusItems with m_currentItem as their position, and hand the event to the neighbouring widget
 * at either end.
 */
#include "ui/pages/qvsettingaboutpanelitem.h"

#include "core/qvoemconfig.h"
#include "ui/pages/settingfocusframe.h"
#include "ui/toolkit/controllabelitem.h"
#include "ui/toolkit/controlsettingbtn.h"
#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvline.h"
#include "ui/toolkit/qvuidatamanager.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLocale>
#include <QSettings>
#include <QUrl>

namespace {

const char *const internationalPage = "http://www.quorvel.example/";
const char *const chinesePage = "http://cn.quorvel.example/";

} // namespace

QVSettingAboutPanelItem::QVSettingAboutPanelItem(int w, int h, QGraphicsItem *parent)
    : QVPageItem(w, h, parent)
{
    QVUIDataManager *ui = QVUIDataManager::GetInstance();

    m_pBandItem = new ControlLabelItem(this);
    m_pBandItem->setStyleSheet(QStringLiteral("background-color: rgb(84, 188, 232);"));

    m_pIconItem = new ControlLabelItem(this);
    m_pIconItem->setFixSize(ui->aboutLogoWidth, ui->aboutLogoHeight);
    const QPixmap icon = toolkit::loadPicture(QVUIDataManager::getAppPath() + QStringLiteral("/skin/icon_about.png"));
    // A null picture leaves the label without an image, but its fixed size still holds the place
    // above the title.
    if (!icon.isNull()) {
        // Fitted into the icon's box: a larger picture would be cut off.
        m_pIconItem->setImage(icon.scaled(ui->aboutLogoWidth, ui->aboutLogoHeight, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation));
    }

    m_pTitleItem = new ControlLabelItem(this);
    m_pTitleItem->setStyleSheet(QStringLiteral("color: rgb(255,255,255);background-color: rgb(84, 188, 232);"));
    m_pTitleItem->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_pTitleItem->setFont(ui->normalFont);

    // The factor lies just above 4/15, so a row height of 60 gives 16 and not 15 after the cut to
    // int. At least 1 is kept because setPixelSize needs a positive size.
    const QFont rowFont = [&] {
        QFont font;
        font.setPixelSize(qMax(1, int(ui->settingRowHeight * 0.2666666805744171)));
        return font;
    }();
    auto makeRow = [&] {
        auto *row = new ControlSettingBtn(ui->settingRowWidth, ui->settingRowHeight, QString(), this);
        row->setBtnMode(ControlSettingBtn::Mode_Status, QStringLiteral("> "));
        row->setFont(rowFont);
        return row;
    };
    // Evaluate is built and connected like the other rows, but each layout pass hides it and the
    // keys leave it out.
    m_pEvaluateItem = makeRow();
    connect(m_pEvaluateItem, &ControlSettingBtn::checked, this, &QVSettingAboutPanelItem::openUrlSlot);
    m_pQuestionItem = makeRow();
    connect(m_pQuestionItem, &ControlSettingBtn::checked, this, &QVSettingAboutPanelItem::openQuestionAndAnswerSlot);
    m_pHelpItem = makeRow();
    connect(m_pHelpItem, &ControlSettingBtn::checked, this, &QVSettingAboutPanelItem::openHelpingSlot);

    m_pQuestionLine = new QVLine(0, 0, 0, 0, this);
    m_pHelpLine = new QVLine(0, 0, 0, 0, this);

    m_pNoticeItem = new ControlLabelItem(this);
    m_pNoticeItem->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_pNoticeItem->setFont(ui->normalFont);
    m_pRightsItem = new ControlLabelItem(this);
    m_pRightsItem->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_pRightsItem->setFont(ui->normalFont);
    m_pRightsItem->setText(QStringLiteral("All Rights Reserved"));

    // The order here is the order of the Down key. The list must not become empty, since doUp and
    // doDown take its last and first entry unchecked.
    m_focusItems = { m_pQuestionItem, m_pHelpItem };
    m_pFocusFrame = new SettingFocusFrame(this);
    retranslateUi();
    // Laid out at once, so the rows never stand piled at the origin before
    // the first resize.
    reLayoutItems();
}

QString QVSettingAboutPanelItem::noticeText() const
{
    const QVOEMConfig *oem = QVOEMConfig::GetInstance();
    if (oem->m_IsOEM)
        return tr("Copyright © %1").arg(oem->m_CopyrightOwner);
    return tr("Copyright © Varnholt Software");
}

void QVSettingAboutPanelItem::retranslateUi()
{
    m_pNoticeItem->setText(noticeText());
    m_pEvaluateItem->setTitleText(tr("Evaluate"));
    m_pQuestionItem->setTitleText(tr("Q&A"));
    m_pHelpItem->setTitleText(tr("Help"));
    m_pTitleItem->setText(tr("Quorvel ") + QVUIDataManager::GetInstance()->versionText);
}

void QVSettingAboutPanelItem::reLayoutItems()
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const double W = m_rect.width();
    // The layout makes the page only as high as its rows, while the foot lines
    // keep to the height the scene gave: a pass without a resize keeps that.
    if (m_rect.height() != m_laidOutHeight)
        m_givenHeight = m_rect.height();
    // For example, a page given 600 and cut to 400 by its layout still has 600 here on the next
    // pass; only a height other than 400 replaces it.
    const double H = m_givenHeight;
    const int lineH = ui->aboutItemSpacing;

    m_pIconItem->setFixSize(ui->aboutLogoWidth, ui->aboutLogoHeight);
    m_pIconItem->setPos((W - ui->aboutLogoWidth) * 0.5, ui->aboutTopMargin);

    for (ControlLabelItem *label : { m_pTitleItem, m_pRightsItem, m_pNoticeItem })
        label->setFixSize(int(W), lineH);
    m_pTitleItem->setPos(0, m_pIconItem->y() + ui->aboutLogoHeight + 10);

    // The title starts 10 below the icon and is one lineH high, so two lineH keep it inside the
    // band as long as lineH is at least 10.
    const int bandH = ui->aboutTopMargin + ui->aboutLogoHeight + 2 * lineH;
    m_pBandItem->setFixSize(int(W), bandH);
    m_pBandItem->setPos(0, 0);

    // As on the language page, a page narrower than a row gets rows as wide as
    // itself, so the titles are not cut at its left edge.
    const int rowW = int(ui->settingRowWidth <= W ? double(ui->settingRowWidth) : W);
    const int rowH = ui->settingRowHeight;
    // A page 1000 wide with rows of 800 puts them at 100; a row as wide as the page starts at 0.
    const double rowX = (W - rowW) * 0.5;
    m_pEvaluateItem->resize(rowW, rowH);
    m_pEvaluateItem->setPos(rowX, H / 3 + 3);
    // Hidden, Evaluate takes no room: the Q&A row is placed from the band, not from it.
    m_pEvaluateItem->hide();

    m_pQuestionItem->resize(rowW, rowH);
    m_pQuestionItem->setPos(rowX, bandH + 3);
    m_pQuestionLine->setPos(rowX, m_pQuestionItem->y() + rowH);
    m_pQuestionLine->setLineWidth(rowW);

    m_pHelpItem->resize(rowW, rowH);
    m_pHelpItem->setPos(rowX, m_pQuestionItem->y() + rowH);
    m_pHelpLine->setPos(rowX, m_pHelpItem->y() + rowH);
    m_pHelpLine->setLineWidth(rowW);

    // The line's rectangle can reach below the line's own y, so the rows end at the lower of the
    // Help row's edge and this rectangle's bottom.
    const QRectF helpLine = m_pHelpLine->mapRectToParent(m_pHelpLine->boundingRect());
    placeFootLines(H, qMax(m_pHelpItem->y() + rowH, helpLine.bottom()));

    setBoundingRectHeight(int(m_pHelpItem->y() + rowH + 100));
    // Read back after the height was set, so that the next pass can tell the page's own height
    // from one given by a resize.
    m_laidOutHeight = m_rect.height();
    // The rows may have moved or changed width, so the frame has to be fitted to the current one
    // again.
    m_pFocusFrame->follow(m_currentItem.data());
}

void QVSettingAboutPanelItem::placeFootLines(double H, double rowsBottom)
{
    const QVUIDataManager *ui = QVUIDataManager::GetInstance();
    const int lineH = ui->aboutItemSpacing;
    // Counted up from the foot: with H 600, a margin of 20 and lineH 40, the rights line stands at
    // 510 and the notice at 440. This holds while the rows end at 440 or higher up.
    const double rightsY = H - ui->aboutBottomMargin - lineH - 30;
    const double noticeY = rightsY - lineH - 30;
    if (noticeY >= rowsBottom) {
        m_pNoticeItem->setPos(0, noticeY);
        m_pRightsItem->setPos(0, rightsY);
        return;
    }
    // A page too short for the foot lines under the rows: the notice moves
    // down to the rows' foot and the rights line follows it, closer when the
    // page ends first; neither is ever drawn over the Help row.
    m_pNoticeItem->setPos(0, rowsBottom);
    // With rows ending at 300 and lineH 40, a page 400 high puts the rights line at 360. At 350 it
    // stays at 340, directly under the notice, even though it then runs past the page's end.
    m_pRightsItem->setPos(0, qMax(rowsBottom + lineH, qMin(rowsBottom + lineH + 30, H - lineH)));
}

QGraphicsItem *QVSettingAboutPanelItem::focusItem() const
{
    return m_currentItem.data();
}

void QVSettingAboutPanelItem::openQuestionAndAnswerSlot()
{
    emit openQuestionAndAnswer();
}

void QVSettingAboutPanelItem::openHelpingSlot()
{
    emit openHelping();
}

// A stored type decides alone: 2 picks the international page and anything else but -1 the Chinese
// one. Only -1 asks the system language, and one that is neither English nor Chinese gives an
// empty URL.
QUrl QVSettingAboutPanelItem::productUrl(int languageType, QLocale::Language systemLanguage)
{
    if (languageType == 2)
        return QUrl(QString::fromLatin1(internationalPage));
    if (languageType != -1)
        return QUrl(QString::fromLatin1(chinesePage));
    if (systemLanguage == QLocale::English)
        return QUrl(QString::fromLatin1(internationalPage));
    if (systemLanguage == QLocale::Chinese)
        return QUrl(QString::fromLatin1(chinesePage));
    return QUrl();
}

void QVSettingAboutPanelItem::openUrlSlot()
{
    // The file is read at each click. A missing entry counts as -1 and so follows the system,
    // while text that is no number converts to 0 and picks the Chinese page.
    const QSettings settings(QVUIDataManager::getAppPath() + QStringLiteral("/config.ini"), QSettings::IniFormat);
    const QUrl url = productUrl(settings.value(QStringLiteral("/language/Type"), -1).toInt(),
                                QLocale::system().language());
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

// ---- keys ----

void QVSettingAboutPanelItem::focusRow(ControlSettingBtn *row)
{
    // Keyboard focus, remembered row and frame change together; the key handlers go by
    // m_currentItem and not by the scene's focus.
    row->setFocus(Qt::OtherFocusReason);
    m_currentItem = row;
    m_pFocusFrame->follow(row);
}

// The rows stand in one column, so Left and Right act as Up and Down.
void QVSettingAboutPanelItem::doLeft(QKeyEvent *event)
{
    doUp(event);
}

void QVSettingAboutPanelItem::doRight(QKeyEvent *event)
{
    doDown(event);
}

void QVSettingAboutPanelItem::doUp(QKeyEvent *event)
{
    // With no current row the focus enters the page from below, so Up starts at the last row.
    if (!m_currentItem) {
        focusRow(m_focusItems.last());
        return;
    }
    m_currentItem->clearFocus();
    const int index = m_focusItems.indexOf(qobject_cast<ControlSettingBtn *>(m_currentItem.data()));
    // Covers the first row as well as -1, the result for an item that is not in the list.
    if (index <= 0) {
        // Position and frame are cleared before the signal, so the page is already without focus
        // when the receiver acts, and the next key starts afresh.
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalPreWidgetFocus(event);
        return;
    }
    focusRow(m_focusItems.at(index - 1));
}

void QVSettingAboutPanelItem::doDown(QKeyEvent *event)
{
    if (!m_currentItem) {
        focusRow(m_focusItems.first());
        return;
    }
    m_currentItem->clearFocus();
    const int index = m_focusItems.indexOf(qobject_cast<ControlSettingBtn *>(m_currentItem.data()));
    // Past the last row, or with an item not in the list, the focus leaves the page downwards.
    if (index < 0 || index == m_focusItems.size() - 1) {
        m_currentItem.clear();
        m_pFocusFrame->follow(nullptr);
        emit signalNextWidgetFocus(event);
        return;
    }
    focusRow(m_focusItems.at(index + 1));
}

void QVSettingAboutPanelItem::doEnter(QKeyEvent *)
{
    // The cast gives null when no row is current, and Enter then does nothing.
    if (auto *row = qobject_cast<ControlSettingBtn *>(m_currentItem.data()))
        row->btnClicked();
}
