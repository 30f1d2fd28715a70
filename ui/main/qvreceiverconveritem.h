#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QFont>

class QVReceiverLabelItem;
class QVReceiverRotateScreenItem;

// The dark cover of a card whose receiver shows this screen: "Receiving..."
// and a rotate button. A click elsewhere on it emits clicked(), which the
// card takes as stop.
class QVReceiverConverItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVReceiverConverItem(QGraphicsItem *parent = nullptr);

    virtual void setUiPos();
    void resize(int w, int h);
    void resize(double w, double h) override { resize(int(w), int(h)); }
    void retranslateUi();
    void setFont(const QFont &font);
    QFont font() const { return m_font; }

    QVReceiverLabelItem *labelItem() const { return m_pLabelItem; }
    QVReceiverRotateScreenItem *rotateItem() const { return m_pRotateScreenItem; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void signalToRotateScreen();

protected:
    virtual void initUi();

private:
    QFont m_font;
    QVReceiverLabelItem *m_pLabelItem = nullptr;
    QVReceiverRotateScreenItem *m_pRotateScreenItem = nullptr;
};
