#pragma once

#include <QPixmap>
#include <QToolButton>

// A tool button that paints only its pixmap, at two thirds of the fitted size.
class QVToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit QVToolButton(QWidget *parent = nullptr);
    void setPixmap(const QPixmap &pixmap) { m_pixmap = pixmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
};
