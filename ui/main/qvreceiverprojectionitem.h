#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>

// The coloured bar along the bottom of a receiver card: an icon and a text,
// centred together. Only its bottom corners are rounded, to meet the card's.
class QVReceiverProjectionItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVReceiverProjectionItem(QGraphicsItem *parent = nullptr);

    void setPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }
    void setString(const QString &text) { m_string = text; }
    QString string() const { return m_string; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    void setBackgroundHoverColor(const QColor &color) { m_backgroundHoverColor = color; }
    void setBackgroundPressedColor(const QColor &color) { m_backgroundPressedColor = color; }
    void setFont(const QFont &font) { m_font = font; }
    QFont font() const { return m_font; }

    // Size, outline and a font in proportion. A size below 1 is ignored.
    virtual void resize(int w, int h);
    void resize(double w, double h) override { resize(int(w), int(h)); }

    QPainterPath shapePath() const { return m_shapePath; }
    QColor currentColor() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void buildShape();

    QColor m_backgroundColor;
    QColor m_backgroundHoverColor;
    QColor m_backgroundPressedColor;
    QString m_string;
    QPixmap m_pixmap;
    QPainterPath m_shapePath;
    QFont m_font;
};
