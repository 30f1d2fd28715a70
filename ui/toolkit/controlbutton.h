/*
 * Declares a widget whose look follows from its icon, text and highlight flag, and whose clicks
 * pass through an enabled flag and a timer.
 */
#pragma once

#include <QFont>
#include <QWidget>

class QTimer;

// A title-bar button: an icon and a text, with a 300 ms guard against double
// clicks.
class ControlButton : public QWidget
{
    Q_OBJECT
public:
    ControlButton(int w, int h, const QString &iconPath, const QString &text, QWidget *parent = nullptr);
    ~ControlButton() override;

    void setText(const QString &text);
    void setTextFont(const QFont &font);
    void setTextFont(const QFont &font, const QColor &color);
    void setBtnEnabled(bool enabled);
    void setImageAlignment(Qt::AlignmentFlag alignment);
    void activeControl() {}
    bool isHighlighted() const { return m_highlighted; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Owned by the button and deleted in its destructor; null when no icon path was given.
    QPixmap *m_pIcon = nullptr;
    QString m_text;
    QFont m_textFont;
    // Invalid until the two-argument setTextFont() supplies a colour; the text is drawn in black
    // until then.
    QColor m_textColor;
    // A child of the button, so Qt deletes it; while it runs, releases emit no clicked().
    QTimer *m_pClickTimer;
    bool m_highlighted = false;
    // Read by the mouse handlers only, so a disabled button is painted like an enabled one.
    bool m_enabled = true;
    int m_imageAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
};
