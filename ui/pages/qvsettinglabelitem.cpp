/*
 * Wraps a QLabel in a graphics proxy and derives the label's height and font from the height
 * passed to resize.
 */
#include "ui/pages/qvsettinglabelitem.h"

#include <QLabel>

QVSettingLabelItem::QVSettingLabelItem(QGraphicsItem *parent)
    : QGraphicsProxyWidget(parent)
    , m_pLabel(new QLabel)
{
    m_pLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_pLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pLabel->setMargin(0);
    setWidget(m_pLabel);
    setFlag(QGraphicsItem::ItemIsFocusable);
}

void QVSettingLabelItem::setText(const QString &text)
{
    m_pLabel->setText(text);
}

void QVSettingLabelItem::resize(double w, double h)
{
    QGraphicsProxyWidget::resize(w, h);
    m_pLabel->setFixedHeight(int(h));
    QFont labelFont = font();
    // A third of the height, so 30 gives 10; at least 1, because setPixelSize needs a positive
    // size.
    labelFont.setPixelSize(qMax(1, int(h * 0.3333333432674408)));
    m_pLabel->setFont(labelFont);
    update();
}

void QVSettingLabelItem::setWidth(double w)
{
    resize(w, m_pLabel->height());
}
