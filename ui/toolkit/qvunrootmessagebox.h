/*
 * Declares the message box and the two simple items it is made of, a picture and a text. Both draw
 * inside their own bounding rectangle, so the box controls the whole layout by moving and resizing
 * them. The box reports the user's choice through signals and leaves hiding and projecting to
 * whoever connects to them.
 */
#pragma once

#include "ui/toolkit/qvgraphicsobject.h"

#include <QFont>
#include <QPixmap>

class QGraphicsLineItem;

// A picture drawn over the whole item.
class QVIconItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVIconItem(QGraphicsItem *parent = nullptr);
    void setPixmap(const QPixmap &pixmap);
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    // While this is null, paint() draws nothing.
    QPixmap pixmap;
};

// A text item; the no-root box uses two of them as buttons (their clicked()).
class QVToRootLabelItem : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVToRootLabelItem(QGraphicsItem *parent = nullptr);
    // Only stores the value, as do the other setters here; unlike QVIconItem::setPixmap(), it
    // requests no repaint.
    void setText(const QString &text) { this->text = text; }
    void setFont(const QFont &font) { this->font = font; }
    void setTextAlignment(int alignment) { this->alignment = alignment; }
    QString getText() const { return text; }
    QFont getFont() const { return font; }
    int getTextAlignment() const { return alignment; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QString text;
    QFont font;
    // An int rather than Qt::Alignment, so that text flags such as Qt::TextWrapAnywhere can be
    // combined with it.
    int alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The white box telling the user that only pictures and files can be shared.
class QVUnRootMessageBox : public QVGraphicsObject
{
    Q_OBJECT
public:
    explicit QVUnRootMessageBox(QGraphicsItem *parent = nullptr);
    void resetUiPos();
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The children are created in initUi() and owned by the box as their parent item, so outside
    // code must not delete them.
    QVIconItem *icon = nullptr;
    QVToRootLabelItem *titleLabel = nullptr;
    QVToRootLabelItem *textLabel = nullptr;
    QVToRootLabelItem *rootButton = nullptr;
    QVToRootLabelItem *albumButton = nullptr;
    QGraphicsLineItem *topLine = nullptr;
    QGraphicsLineItem *bottomLine = nullptr;
    QGraphicsLineItem *middleLine = nullptr;

signals:
    void signalToHide();
    void signalToProjection();

public slots:
    void slotToRoot();
    void slotToProjection();

private:
    void initUi();
};
