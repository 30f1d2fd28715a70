#pragma once

#include <QGraphicsProxyWidget>

class QLabel;

// An empty label row of the main settings page: it only keeps space between
// the rows.
class QVSettingLabelItem : public QGraphicsProxyWidget
{
    Q_OBJECT
public:
    explicit QVSettingLabelItem(QGraphicsItem *parent = nullptr);

    void setText(const QString &text);
    void resize(double w, double h);
    void setWidth(double w);
    QLabel *label() const { return m_pLabel; }

private:
    QLabel *m_pLabel;
};
