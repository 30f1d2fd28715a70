#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

class QTimer;

// A frameless overlay that dims its parent and shows a title and, once a
// progress value is set, a thin progress bar. It also hit-tests an invisible
// row of result columns at the bottom of a centred box.
class ControlMessageBox : public QWidget
{
    Q_OBJECT
public:
    ControlMessageBox(int w, int h, QWidget *parent = nullptr);

    void setTitleText(const QString &text);
    void setContextText(const QString &text);
    void setResultList(const QStringList &list);
    void setTextFont(const QFont &font);
    void setProgress(int progress);
    int progress() const { return m_progress; }

    bool m_transparent = false;

signals:
    void Clicked(int index);
    void hideWindow();

public slots:
    void hideTimeOut();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_titleText;
    QString m_contextText;
    QStringList m_resultList;
    QFont m_textFont;
    int m_boxWidth;
    int m_boxHeight;
    QTimer *m_pHideTimer;
    int m_progress = -1;
};
