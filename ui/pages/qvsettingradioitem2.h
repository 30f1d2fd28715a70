#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QFont>

// A radio row of the main settings page: a title with a check mark on the
// right when chosen. A click checks it and never clears it.
class QVSettingRadioItem2 : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVSettingRadioItem2(QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setFont(const QFont &font);
    QFont font() const { return m_font; }

signals:
    void toggled(bool checked);

private:
    QFont m_font;
    QString m_text;
};
