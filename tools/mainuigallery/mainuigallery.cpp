// Renders the main window in its layouts and the viewer window to PNG files,
// with the skin pictures and translations of an application directory:
// mainuigallery <application dir> <output dir>

#include "core/appglobaldata.h"
#include "core/deviceinfo.h"
#include "ui/main/qvmainui.h"
#include "ui/main/qvsendertip.h"
#include "ui/main/qvviewerview.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "tools/gallerysupport/gallerysupport.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <cstdio>

namespace {

using gallery::saveWidget;

// Stands in for the sender's screen: a desktop with two windows on it.
class SenderScreen : public QWidget
{
protected:
    // Window positions and sizes are fractions of the widget, while title bars, text and gaps are
    // fixed pixels. At 1920 x 1080 the first window starts at (153.6, 129.6) and measures 883.2 x
    // 604.8.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(38, 70, 120));
        sky.setColorAt(1, QColor(120, 70, 110));
        p.fillRect(rect(), sky);
        auto window = [&](QRectF r, const QColor &accent, const QString &title) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 60));
            // The shadow goes first, shifted by 6 and 8, so that the window body painted over it
            // leaves only a strip at the right and bottom.
            p.drawRoundedRect(r.translated(6, 8), 10, 10);
            p.setBrush(QColor(245, 246, 248));
            p.drawRoundedRect(r, 10, 10);
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), 44), 10, 10);
            // Squares off the lower 14 pixels of the 44 high title bar, so that only its upper
            // corners stay round.
            p.drawRect(QRectF(r.left(), r.top() + 30, r.width(), 14));
            p.setPen(Qt::white);
            QFont f;
            f.setPixelSize(20);
            p.setFont(f);
            p.drawText(QRectF(r.left() + 16, r.top(), r.width(), 44), Qt::AlignVCenter, title);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(210, 214, 220));
            // Bars standing for text, 40 pixels apart; their widths cycle through 80, 71 and 62
            // percent of the window's.
            for (int i = 0; i < 6; ++i)
                p.drawRoundedRect(QRectF(r.left() + 24, r.top() + 74 + i * 40, r.width() * (0.8 - 0.09 * (i % 3)), 16), 8, 8);
        };
        const qreal w = width(), h = height();
        window(QRectF(w * 0.08, h * 0.12, w * 0.46, h * 0.56), QColor(31, 111, 235), QStringLiteral("Quarterly review"));
        window(QRectF(w * 0.5, h * 0.36, w * 0.40, h * 0.48), QColor(46, 160, 67), QStringLiteral("Notes"));
        // Relies on the lambda having left the painter without a pen; otherwise the bar would get
        // an outline.
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRect(QRectF(0, h - 56, w, 56));
    }
};

// Finds the viewer among the application's top-level widgets, since main() is never handed a
// pointer to it. Returns null when there is none; the caller does not own the result.
QWidget *viewerWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QVViewerView *>(w))
            return w;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const int failed = gallery::start(argc, argv, "mainuigallery", gallery::Oem::Defaults))
        return failed;

    gallery::setUpMainWindow(app, QStringLiteral("gallery"), false);

    {
        QVMainUI window;
        window.slotGuideViewOver();
        saveWidget(&window, QStringLiteral("mainui-sender"));

        window.onShowSenderTip(QStringLiteral("Meeting room"));
        // Moves the tip's animation to 1.8 seconds instead of waiting for it in real time. Without
        // a tip or an animation the picture is still taken.
        if (QVSenderTip *tip = window.findChild<QVSenderTip *>()) {
            if (auto *slide = tip->findChild<QPropertyAnimation *>())
                slide->setCurrentTime(1800);
        }
        saveWidget(&window, QStringLiteral("mainui-sender-tip"));
        if (QVSenderTip *tip = window.findChild<QVSenderTip *>())
            tip->hide();

        window.onFuncBottomActivate(BottomFunc_SwitchRole);
        // Looked up and hidden again after the switch, so that the tip stays out of the picture
        // whatever the switch did with it.
        if (QVSenderTip *tip = window.findChild<QVSenderTip *>())
            tip->hide();
        saveWidget(&window, QStringLiteral("mainui-waiting"));

        window.onFuncBottomActivate(BottomFunc_Setting);
        saveWidget(&window, QStringLiteral("mainui-settings"));

        window.onShowWaitingWindow();
        // Calls the timeout slot directly, in place of ten ticks of a timer, so no real time has
        // to pass.
        for (int i = 0; i < 10; ++i)
            window.onProgressTimeout();
        saveWidget(&window, QStringLiteral("mainui-refresh"));

        auto *screen = new SenderScreen;
        window.onViewerSetWdiget(screen);
        window.onViewerShow(QRect(0, 0, 1920, 1080));
        DeviceInfo sender;
        sender.name = QStringLiteral("Meeting room MacBook");
        window.onViewerSetProperty(0, &sender, QVariant(), QVariant());
        QWidget *viewer = viewerWindow();
        // The remaining pictures are all of this window, so the tool ends here with an error if it
        // is missing.
        if (!viewer) {
            std::fprintf(stderr, "mainuigallery: no viewer window\n");
            return 1;
        }
        saveWidget(viewer, QStringLiteral("viewer"));
        window.onControlViewRotation(-90);
        // The image is sized from the widget at this call, so it follows any change of size the
        // rotation made.
        saveWidget(viewer, QStringLiteral("viewer-rotated"));
        window.onViewerHide();
        // The screen was created without a parent and is deleted here, once the viewer is hidden
        // and while the main window still exists.
        delete screen;
    }
    return gallery::exitCode();
}
