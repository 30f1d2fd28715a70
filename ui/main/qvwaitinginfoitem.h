#pragma once

#include <QGraphicsObject>
#include <QPixmap>

class ControlSettingBtn;

// Platform icons under the application directory, indexed by DeviceType.
extern const QString g_waiting_os_icon[5];
// The icon path for a device type; a type outside the table (a peer's record
// may carry anything in its byte) gives an empty path.
QString waitingOsIconPath(int deviceType);

// The device information block of the waiting page: the device name, its
// addresses and resolution between thin lines, and the switch that keeps the
// device discoverable. The block itself never takes a click (empty shape), so
// a click reaches the switch or passes through to the scene.
class QVWaitingInfoitem : public QGraphicsObject
{
    Q_OBJECT
public:
    QVWaitingInfoitem(int w, int h, const QString &iconPath, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setInfoName(const QString &text);
    void setInfoIP(const QString &text);
    void setInfoResolution(const QString &text);
    void setInfoTid(const QString &text);
    QString infoName() const { return name; }
    QString infoIP() const { return ipText; }
    QString infoResolution() const { return resolutionText; }
    QString ipLine() const { return ipLabel + ipText; }
    QString resolutionLine() const { return resolutionLabel + resolutionText; }
    bool hasIcon() const { return !icon.isNull(); }

    void setAllowFoundBtnState(bool checked);
    ControlSettingBtn *allowFoundBtn() const { return allowFoundSwitch; }

    void retranslateUi();
    void resize(int w, int h);
    void updateUIPos();

signals:
    void allowFoundStateChanged(bool bChecked);

private:
    QRectF itemRect;
    QPixmap icon; // loaded for the device type; the block does not draw it
    QString resolutionLabel;
    QString ipLabel;
    QString name;
    QString ipText;
    QString resolutionText;
    QString tidLabel;
    QString tidText;
    ControlSettingBtn *allowFoundSwitch;
};
