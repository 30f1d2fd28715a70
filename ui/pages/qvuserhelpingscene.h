#pragma once

#include <QWidget>

// The tutorial overlay that slides over the main window below its title bar.
//
// Stand-in: it draws nothing and moves at once where the real one slides:
// isStart() puts it at (x, y), isHide() beyond the right edge, where it stays
// shown.
class QvUserHelpingScene : public QWidget
{
    Q_OBJECT
public:
    explicit QvUserHelpingScene(QWidget *parent = nullptr);

    void resizeUi(int w, int h);
    void retranslateUi();
    void isStart(int x, int y);
    void isHide(int x, int y);

signals:
    void startNext();
    void startPrevious();
    void isEndHelp();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
};
