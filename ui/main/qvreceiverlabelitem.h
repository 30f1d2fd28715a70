#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QColor>
#include <QFont>

// One line of text on a receiver card: an optional prefix and a text, elided
// at the right when they do not fit.
class QVReceiverLabelItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVReceiverLabelItem(QGraphicsItem *parent = nullptr);

    void setText(const QString &text) { m_text = text; }
    QString text() const { return m_text; }
    void setStringPrefix(const QString &prefix) { m_stringPrefix = prefix; }
    QString stringPrefix() const { return m_stringPrefix; }
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return Qt::Alignment(m_nAlignment); }
    void setFont(const QFont &font);
    QFont font() const { return m_font; }
    void setColor(const QColor &color) { m_color = color; }

    // What paint() draws: prefix and text, elided to the label's width.
    QString displayedText() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QString m_text;
    QFont m_font;
    int m_nAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString m_stringPrefix;
    QColor m_color;
};
