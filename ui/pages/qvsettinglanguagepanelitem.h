#pragma once

#include "ui/toolkit/qvpageitem.h"

#include <QList>

class ControlSettingBtn;
class QVLine;
class SettingFocusFrame;

// The settings page on which the interface language is chosen: one row per
// choice (follow the system, simplified Chinese, traditional Chinese,
// English) with a check mark on the current one.
class QVSettingLanguagePanelItem : public QVPageItem
{
    Q_OBJECT
public:
    QVSettingLanguagePanelItem(int w, int h, QGraphicsItem *parent = nullptr);

    void reLayoutItems();
    void setChildrenFont(const QFont &font);

    const QList<ControlSettingBtn *> &languageItems() const { return m_languageItems; }
    const QList<QVLine *> &lines() const { return m_pLines; }
    QGraphicsItem *focusItem() const;

signals:
    // The chosen row's title and its index (0 follows the system).
    void signalItemChanged(QString str, int index);

protected:
    void doLeft(QKeyEvent *event) override;
    void doRight(QKeyEvent *event) override;
    void doUp(QKeyEvent *event) override;
    void doDown(QKeyEvent *event) override;
    void doEnter(QKeyEvent *event) override;

private slots:
    void slotLanguageItemChanged(ControlSettingBtn *row);

private:
    void focusRow(ControlSettingBtn *row);

    QList<ControlSettingBtn *> m_languageItems;
    QList<QVLine *> m_pLines;
    SettingFocusFrame *m_pFocusFrame = nullptr;
};
