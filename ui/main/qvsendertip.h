#pragma once

#include <QFont>
#include <QWidget>

class QPropertyAnimation;

// A short banner across the top of the main window: it slides down, stays and
// slides back up (3600 ms in all), then hides.
class QVSenderTip : public QWidget
{
    Q_OBJECT
public:
    QVSenderTip(int w, int h, QWidget *parent = nullptr);

    void setDeviceName(const QString &text);
    void setTextFont(const QFont &font);
    QString text() const { return m_strText; }

public slots:
    void showSenderTip(QString name);
    void mustShowSenderTip(QString str);
    void showAniFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_strText;
    QFont m_textFont;
    QPropertyAnimation *m_pAnimation = nullptr;
};
