/*
 * Builds a folder tile from three child items: a picture, two lines of text and a chevron. The
 * tile lays them out in resize() and leads their clicks and its own into onClicked(), which emits
 * the stored photo paths. setDirInfo() empties those paths, so setImageUrls() comes after it, and
 * retranslateUi() after that to show the count. Previews arrive separately: setPixmapPaths() names
 * them and setPreviewImage() fills them in by path.
 */
#include "ui/pages/qvdiruiitem.h"

#include "ui/toolkit/picture.h"
#include "ui/toolkit/qvuidatamanager.h"
#include "ui/toolkit/textfit.h"

#include <QPainter>

namespace {
// Numbers the tiles as they are made.
int g_tileCounter = 0;
} // namespace

QList<S_DirInfo> createDirInfo(const QStringList &paths)
{
    QList<S_DirInfo> infos;
    for (const QString &path : paths)
        infos.append(S_DirInfo { QDir(path).dirName(), path });
    return infos;
}

QVDirIconItem::QVDirIconItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
}

void QVDirIconItem::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    m_image = pixmap.toImage();
    update();
}

void QVDirIconItem::setPixmapPaths(const QStringList &paths)
{
    // Keeping at most kPreviewCount paths is what keeps the index in setPreviewImage() inside
    // m_previewPixmaps.
    m_previewPaths = paths.mid(0, kPreviewCount);
    for (QPixmap &preview : m_previewPixmaps)
        preview = QPixmap();
}

bool QVDirIconItem::setPreviewImage(const QString &path, const QImage &image)
{
    bool matched = false;
    // No early exit: a path listed twice fills both slots. A late picture for a path no longer
    // listed changes nothing and returns false.
    for (int i = 0; i < m_previewPaths.size(); ++i) {
        if (m_previewPaths.at(i) == path) {
            m_previewPixmaps[i] = QPixmap::fromImage(image);
            matched = true;
        }
    }
    if (matched)
        update();
    return matched;
}

void QVDirIconItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double W = boundingRect().width();
    const double H = boundingRect().height();
    if (m_pixmap.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The front preview decides: while it is null, the folder picture is drawn even if the other
    // two have arrived.
    if (m_previewPixmaps[0].isNull()) {
        // A 200 x 100 picture in an 80 x 60 item becomes 80 x 40 and starts at y 10.
        const QSize size = m_pixmap.size().scaled(qRound(W), qRound(H), Qt::KeepAspectRatio);
        painter->drawImage(QRect(int((W - size.width()) / 2), int((H - size.height()) / 2), size.width(), size.height()),
                           m_image);
        return;
    }
    painter->setPen(Qt::NoPen);
    auto drawPreview = [&](const QPixmap &preview, double boxW, double boxH, int top) {
        if (preview.isNull())
            return;
        const QSize size = preview.size().scaled(qRound(boxW), qRound(boxH), Qt::KeepAspectRatio);
        const int x = int((W - size.width()) / 2);
        painter->drawPixmap(QRect(x, top, size.width(), size.height()), preview);
        painter->save();
        painter->setPen(QPen(Qt::white, 1));
        painter->setBrush(Qt::NoBrush);
        // A QRect made from two corners includes both, hence the -1.
        painter->drawRect(QRect(QPoint(x, top), QPoint(x + size.width() - 1, top + size.height() - 1)));
        painter->restore();
    };
    // Painted back to front, so the front photo covers the others and their top edges peek out.
    // With H 110 the boxes are about 90, 95 and 100 high from tops 0, 5 and 10, so their bottoms
    // step down to 90, 100 and 110.
    drawPreview(m_previewPixmaps[2], 0.95 * 0.95 * W, 0.95 * 0.95 * (H - 10), 0);
    drawPreview(m_previewPixmaps[1], 0.95 * W, 0.95 * (H - 10), 5);
    drawPreview(m_previewPixmaps[0], W, H - 10, 10);
}

QVDirInfoItem::QVDirInfoItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
}

void QVDirInfoItem::setDirName(const QString &name)
{
    m_dirName = name;
    update();
}

void QVDirInfoItem::setDirDiscription(const QString &description)
{
    m_dirDiscription = description;
    update();
}

void QVDirInfoItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF room = boundingRect(); // ends where the chevron's part begins
    const double H = room.height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::black);
    // Each line keeps its baseline; one too long for the room takes a smaller
    // size, and is elided only below the smallest legible one.
    auto drawLine = [&](const QString &text, int pixels, double baseline) {
        QFont font = painter->font();
        font.setPixelSize(qMax(1, pixels));
        const toolkit::FittedText fitted = toolkit::fitText(font, room, Qt::AlignLeft | Qt::TextSingleLine, text);
        painter->setFont(fitted.font);
        painter->drawText(QPointF(0, baseline), fitted.text);
        painter->setFont(font);
    };
    // The baseline lies two thirds of the text size below the line's top: with H 100 the name is
    // 24 pixels at 28 + 16 = 44, the description 17 pixels at about 66.
    drawLine(m_dirName, int(0.24 * H), 0.28 * H + 2 * 0.24 * H / 3);
    drawLine(m_dirDiscription, int(0.17 * H), 0.55 * H + 2 * 0.17 * H / 3);
}

QVDirMarkItem::QVDirMarkItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
{
}

void QVDirMarkItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double W = boundingRect().width();
    const double H = boundingRect().height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawLine(QPointF(W / 3, H / 2 - 0.15 * H), QPointF(2 * W / 3, H / 2));
    painter->drawLine(QPointF(2 * W / 3, H / 2), QPointF(W / 3, H / 2 + 0.15 * H));
}

QVDirUiItem::QVDirUiItem(QGraphicsItem *parent)
    : QVGraphicsObject(parent)
    , m_pIconItem(new QVDirIconItem(this))
    , m_pInfoItem(new QVDirInfoItem(this))
    , m_pMarkItem(new QVDirMarkItem(this))
{
    m_pIconItem->setPixmap(toolkit::loadPicture(QVUIDataManager::getAppPath()
                                                + QStringLiteral("/skin/reswindow/") + QStringLiteral("folder_icon.png")));
    m_pInfoItem->setDirName(QStringLiteral("testDir1g"));
    m_pInfoItem->setDirDiscription(QStringLiteral("index:%1").arg(g_tileCounter));
    ++g_tileCounter;
    connect(m_pIconItem, &QVGraphicsObject::clicked, this, &QVDirUiItem::onClicked);
    connect(m_pInfoItem, &QVGraphicsObject::clicked, this, &QVDirUiItem::onClicked);
    connect(m_pMarkItem, &QVGraphicsObject::clicked, this, &QVDirUiItem::onClicked);
    // The tile's own clicks cover the margins that resize() leaves around the children.
    connect(this, &QVGraphicsObject::clicked, this, &QVDirUiItem::onClicked);
}

void QVDirUiItem::onClicked()
{
    emit sigCurDirImageList(m_imageUrls);
}

void QVDirUiItem::resize(double w, double h)
{
    QVGraphicsObject::resize(w, h);
    // A margin of 10 on each side, dropped when nothing would remain: a width of 15 is used whole.
    double Wi = w - 20 > 0 ? w - 20 : w;
    double Hi = h - 20 > 0 ? h - 20 : h;
    // Icon and chevron together take twice Hi, so capping Hi at 0.3 Wi leaves the text at least
    // 0.4 Wi. A 420 x 220 tile has Wi 400 and Hi cut from 200 to 120, giving icon 160, text 160
    // and chevron 80. The test on Wi avoids dividing by zero.
    if (Wi != 0 && Hi / Wi >= 0)
        Hi = qMin(Hi, 0.3 * Wi);
    const double mx = (w - Wi) / 2;
    const double my = (h - Hi) / 2;
    const double iconW = Hi * 4 / 3;
    const double markW = Hi * 2 / 3;
    const double infoW = Wi - iconW - markW;
    m_pIconItem->setPos(mx, my);
    m_pIconItem->resize(iconW, Hi);
    m_pInfoItem->setPos(mx + iconW, my);
    m_pInfoItem->resize(infoW, Hi);
    m_pMarkItem->setPos(mx + Wi - markW, my);
    m_pMarkItem->resize(markW, Hi);
}

void QVDirUiItem::retranslateUi()
{
    // setImageUrls() does not touch the text, so the count shown is the one at the last call here.
    m_pInfoItem->setDirDiscription(tr("Total %1").arg(m_imageUrls.size()));
}

void QVDirUiItem::setDirInfo(const S_DirInfo &info)
{
    m_dirInfo = info;
    m_pInfoItem->setDirName(info.dirName.isEmpty() ? QDir(info.dirPath).dirName() : info.dirName);
    m_pInfoItem->setDirDiscription(QStringLiteral("hello world"));
    // Without this, a click on a reused tile would hand out the previous folder's photos.
    m_imageUrls.clear();
}

void QVDirUiItem::setContentsInfo(QString)
{
    m_imageUrls.clear();
}

void QVDirUiItem::setImageUrls(const QStringList &urls)
{
    m_imageUrls = urls;
}

void QVDirUiItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF rect = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::darkGray, 1));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}
