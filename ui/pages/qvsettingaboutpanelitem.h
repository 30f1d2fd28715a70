#pragma once

#include "ui/toolkit/qvpageitem.h"

#include <QList>
#include <QLocale>
#include <QUrl>

class ControlLabelItem;
class ControlSettingBtn;
class QVLine;
class SettingFocusFrame;

// The about page: a blue band with the application icon, name and version,
// the rows that open the Q&A and help pages, and the notice and rights lines
// at the foot.
class QVSettingAboutPanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingAboutPanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void reLayoutItems();
    void retranslateUi();

    // The product page that the (hidden) Evaluate row would open for a stored
    // language choice and the system's language.
    static QUrl productUrl(int languageType, QLocale::Language systemLanguage);

    ControlLabelItem *bandItem() const { return m_pBandItem; }
    ControlLabelItem *iconItem() const { return m_pIconItem; }
    ControlLabelItem *titleItem() const { return m_pTitleItem; }
    ControlLabelItem *noticeItem() const { return m_pNoticeItem; }
    ControlLabelItem *rightsItem() const { return m_pRightsItem; }
    ControlSettingBtn *evaluateItem() const { return m_pEvaluateItem; }
    ControlSettingBtn *questionItem() const { return m_pQuestionItem; }
    ControlSettingBtn *helpItem() const { return m_pHelpItem; }
    const QList<ControlSettingBtn *> &focusItems() const { return m_focusItems; }
    QGraphicsItem *focusItem() const;

signals:
    void openQuestionAndAnswer();
    void openHelping();

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private slots:
    void openQuestionAndAnswerSlot();
    void openHelpingSlot();
    void openUrlSlot();

private:
    QString noticeText() const;
    void focusRow(ControlSettingBtn *row);
    // The notice and rights lines on a page H high whose rows end at rowsBottom.
    void placeFootLines(double H, double rowsBottom);

    ControlLabelItem *m_pBandItem = nullptr;
    ControlLabelItem *m_pIconItem = nullptr;
    ControlLabelItem *m_pTitleItem = nullptr;
    ControlSettingBtn *m_pEvaluateItem = nullptr;
    ControlSettingBtn *m_pQuestionItem = nullptr;
    ControlSettingBtn *m_pHelpItem = nullptr;
    QVLine *m_pQuestionLine = nullptr;
    QVLine *m_pHelpLine = nullptr;
    ControlLabelItem *m_pNoticeItem = nullptr;
    ControlLabelItem *m_pRightsItem = nullptr;
    QList<ControlSettingBtn *> m_focusItems;
    SettingFocusFrame *m_pFocusFrame = nullptr;
    double m_givenHeight = 0;
    double m_laidOutHeight = -1;
};
