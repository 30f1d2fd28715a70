/*
 * Declares a proxy item that keeps a pointer to one QLabel and hands it out through label(), next
 * to setters for the label's text, look, picture and size.
 */
#pragma once

#include <QGraphicsProxyWidget>

class QLabel;

// A transparent label placed in a graphics scene.
class ControlLabelItem : public QGraphicsProxyWidget
{
    Q_OBJECT
public:
    explicit ControlLabelItem(QGraphicsItem *parent = nullptr);

    void setText(const QString &text);
    void setFont(const QFont &font);
    void setAlignment(Qt::Alignment alignment);
    void setStyleSheet(const QString &styleSheet);
    void setWordWrap(bool wrap);
    void setImage(QPixmap pixmap);
    void setFixSize(int w, int h);
    void setWidth(int w);
    QLabel *label() const { return m_pLabel; }

private:
    QLabel *m_pLabel;
};
