// Draws the program's skin pictures. No artwork ships with the sources: each
// picture is described by one line of a list and drawn here with QPainter.
//
// A line: <file> <width> <height> <style> <colour> [<colour2>] [<label ...>]
//   style: fill      rounded rectangle in colour
//          circle    filled circle in colour
//          ring      circle outline in colour
//          gradient  vertical gradient from colour to colour2
//          radial    colour in the middle fading to colour2 at the corners; the
//                    same colour along opposite edges, so it tiles without seams
//          icon      rounded rectangle in colour with the label drawn in colour2
//          glyph     transparent picture with the label drawn in colour, filling most of it
//          check     transparent picture with a thick check mark in colour
//          cross     transparent picture with a thick diagonal cross in colour
//          qr        a square code-like pattern in colour on colour2, seeded by the label
//          art       line art named by the label's first word, in colour with colour2 as
//                    accent; a second word is a short badge (device pictures):
//                    monitor, laptop, phone, tablet, share, unshare, tick, nodevice, offline
//          symbol    transparent picture with a line symbol in colour; the label names it:
//                    minimise, swap, gear, back, refresh, folder
// Blank lines and lines starting with '#' are skipped.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>

namespace {

// Line art on a transparent picture; false when the name is unknown.
bool drawArt(QPainter &painter, int width, int height, const QColor &colour, const QColor &accent,
             const QString &label)
{
    // value() gives an empty string for a missing word, so an empty label matches no name and ends
    // in false, and a missing second word means no badge.
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString name = words.value(0);
    const QString badge = words.value(1);
    // The shorter side sets the scale. For 120x60 the side is 60, the shift 30 and the scale 0.6,
    // so the point (50, 50) lands on (60, 30), the middle. The shift comes before the scale
    // because it is in pixels.
    const qreal side = qMin(width, height);
    // Everything is drawn on a 100-unit square centred in the picture.
    painter.translate((width - side) / 2.0, (height - side) / 2.0);
    painter.scale(side / 100.0, side / 100.0);
    const QPen outline(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Runs from unit 20 to 80 down the square; above and below that the end colours continue.
    QLinearGradient glass(0, 20, 0, 80);
    glass.setColorAt(0, accent.lighter(135));
    glass.setColorAt(1, accent);

    // Leaves the painter without a pen and with the glass brush, so callers set the brush again
    // before they draw a stand or a button.
    auto screen = [&](const QRectF &body, const QRectF &display, qreal radius) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(body, radius, radius);
        painter.setBrush(glass);
        painter.drawRoundedRect(display, radius / 3, radius / 3);
    };
    // Called last by the device pictures so that the disc lies over the device, its white rim
    // setting it off from the body of the same colour.
    auto drawBadge = [&](const QPointF &centre) {
        if (badge.isEmpty())
            return;
        painter.setPen(QPen(Qt::white, 2.5));
        painter.setBrush(colour);
        painter.drawEllipse(centre, 13, 13);
        QFont font(QStringLiteral("Liberation Sans"));
        // Two or more characters get the smaller size to fit the 26-unit disc. Longer text is not
        // shrunk further.
        font.setPixelSize(badge.size() > 1 ? 11 : 15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(centre.x() - 13, centre.y() - 13, 26, 26), Qt::AlignCenter, badge);
    };
    // Draws with whatever pen the caller has set. The stand reaches 10 units below the frame: the
    // frame at y 14 with height 56 ends at 70, and its foot lies at 80.
    auto monitorOutline = [&](const QRectF &r) {
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, 4, 4);
        painter.drawLine(QPointF(r.center().x(), r.bottom()), QPointF(r.center().x(), r.bottom() + 10));
        painter.drawLine(QPointF(r.center().x() - 14, r.bottom() + 10), QPointF(r.center().x() + 14, r.bottom() + 10));
    };

    if (name == QLatin1String("monitor")) {
        screen(QRectF(8, 16, 84, 56), QRectF(13, 21, 74, 44), 6);
        painter.setBrush(colour);
        // The neck runs from 72 to 82 and the foot starts at 80, so they overlap and no gap shows
        // between them.
        painter.drawRect(QRectF(44, 72, 12, 10));
        painter.drawRoundedRect(QRectF(30, 80, 40, 6), 3, 3);
        drawBadge(QPointF(80, 70));
    } else if (name == QLatin1String("laptop")) {
        screen(QRectF(16, 20, 68, 48), QRectF(21, 25, 58, 38), 5);
        painter.setBrush(colour);
        QPainterPath base;
        base.moveTo(6, 72);
        base.lineTo(94, 72);
        base.lineTo(88, 80);
        base.lineTo(12, 80);
        base.closeSubpath();
        painter.drawPath(base);
        painter.setBrush(accent.lighter(160));
        painter.drawRoundedRect(QRectF(42, 73, 16, 3), 1.5, 1.5);
        drawBadge(QPointF(82, 70));
    } else if (name == QLatin1String("phone")) {
        screen(QRectF(30, 8, 40, 84), QRectF(34, 16, 32, 64), 8);
        painter.setBrush(accent.lighter(160));
        // Halfway between the end of the display at 80 and the end of the body at 92.
        painter.drawEllipse(QPointF(50, 86), 2.5, 2.5);
        drawBadge(QPointF(72, 80));
    } else if (name == QLatin1String("tablet")) {
        screen(QRectF(20, 10, 60, 80), QRectF(25, 16, 50, 66), 8);
        painter.setBrush(accent.lighter(160));
        // Again midway in the lower rim, here between 82 and 90.
        painter.drawEllipse(QPointF(50, 86), 2, 2);
        drawBadge(QPointF(78, 80));
    } else if (name == QLatin1String("share") || name == QLatin1String("unshare")) {
        // Set before monitorOutline, which uses the current pen, so frame and symbol get the same
        // thick stroke.
        painter.setPen(QPen(colour, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        monitorOutline(QRectF(10, 14, 80, 56));
        if (name == QLatin1String("share")) {
            painter.drawLine(QPointF(50, 58), QPointF(50, 28));
            painter.drawPolyline(QPolygonF({ QPointF(38, 40), QPointF(50, 28), QPointF(62, 40) }));
        } else {
            // The two strokes cross at (50, 42), the middle of the frame.
            painter.drawLine(QPointF(38, 30), QPointF(62, 54));
            painter.drawLine(QPointF(62, 30), QPointF(38, 54));
        }
    } else if (name == QLatin1String("tick")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(4, 4, 92, 92));
        // The accent is the colour of the mark itself here, so it must differ from the disc's
        // colour to be seen.
        painter.setPen(QPen(accent, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({ QPointF(28, 52), QPointF(44, 68), QPointF(73, 35) }));
    } else if (name == QLatin1String("nodevice")) {
        // A screen nobody answers from, and a lens that finds nothing.
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        monitorOutline(QRectF(10, 18, 60, 42));
        painter.setPen(QPen(colour, 3, Qt::DotLine, Qt::RoundCap));
        painter.drawLine(QPointF(20, 30), QPointF(48, 30));
        painter.drawLine(QPointF(20, 39), QPointF(40, 39));
        painter.setPen(QPen(accent, 5, Qt::SolidLine, Qt::RoundCap));
        // The white fill hides the corner of the frame behind the lens, which is why the lens is
        // drawn after the monitor.
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(66, 58), 16, 16);
        // The handle starts on the rim at 45 degrees: 66 + 16 * 0.707 is about 77.3, and likewise
        // 69.3 downwards.
        painter.drawLine(QPointF(77.5, 69.5), QPointF(90, 82));
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(20);
        font.setBold(true);
        painter.setFont(font);
        // This box is centred on (66, 58), the middle of the lens, and the text takes the accent
        // pen set above.
        painter.drawText(QRectF(50, 42, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
    } else if (name == QLatin1String("offline")) {
        // Wireless arcs in grey, struck through.
        painter.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            const qreal r = 16 + i * 14;
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right.
            // Starting at 45 and spanning 90 gives a quarter circle facing up, with radii 16, 30
            // and 44 around the dot.
            painter.drawArc(QRectF(50 - r, 72 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(50, 72), 6, 6);
        // A white stroke of 12 under the accent stroke of 6 leaves 3 units of white on either
        // side, which cuts the bar free from the arcs.
        painter.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(22, 22), QPointF(80, 86));
        painter.setPen(QPen(accent, 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(22, 22), QPointF(80, 86));
    } else {
        // drawPicture turns this into a null image, and main then stops at the list line.
        return false;
    }
    return true;
}

// Draws one picture on a transparent ground. A null image is the error result, for an unknown
// style as well as an unknown symbol or art name.
QImage drawPicture(int width, int height, const QString &style, const QColor &colour,
                   const QColor &colour2, const QString &label)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off at the edges to keep the antialiased outline inside the picture.
    const QRectF area(0.5, 0.5, width - 1.0, height - 1.0);
    const qreal radius = qMin(width, height) / 6.0;

    auto drawLabel = [&](const QColor &pen, qreal scale = 0.55) {
        if (label.isEmpty())
            return;
        QFont font(QStringLiteral("Liberation Sans"));
        // The size is the smaller of a share of the height and a width limit that shrinks with the
        // label's length, but at least 6. At 100x40 and scale 0.55, "OK" gets min(22, 70) = 22
        // pixels, and ten characters get min(22, 14) = 14.
        font.setPixelSize(qMax(6, int(qMin(height * scale, width * 1.4 / qMax(1, label.size())))));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(pen);
        painter.drawText(area, Qt::AlignCenter, label);
    };

    if (style == QLatin1String("fill") || style == QLatin1String("icon")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(area, radius, radius);
        if (style == QLatin1String("icon"))
            drawLabel(colour2);
    } else if (style == QLatin1String("circle")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(area);
        drawLabel(colour2);
    } else if (style == QLatin1String("ring")) {
        const qreal penWidth = qMax(1.0, qMin(width, height) / 12.0);
        painter.setPen(QPen(colour, penWidth));
        // A stroke lies half outside its outline, so the ellipse is moved in by a whole pen width.
        // At 48x48 the pen is 4, the ellipse starts at 4.5 and the stroke's outer edge at 2.5.
        painter.drawEllipse(area.adjusted(penWidth, penWidth, -penWidth, -penWidth));
    } else if (style == QLatin1String("gradient")) {
        QLinearGradient gradient(0, 0, 0, height);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, colour2);
        painter.fillRect(image.rect(), gradient);
    } else if (style == QLatin1String("radial")) {
        // Stretched to an ellipse over the picture.
        QRadialGradient gradient(QPointF(0.5, 0.5), 0.7072);
        // Coordinates become fractions of the filled rectangle. The radius 0.7072 is just over the
        // 0.7071 from the middle to a corner, so the fade ends at the corners whatever the
        // proportions.
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, colour2);
        painter.fillRect(image.rect(), gradient);
    } else if (style == QLatin1String("glyph")) {
        drawLabel(colour, 0.9);
    } else if (style == QLatin1String("check") || style == QLatin1String("cross")) {
        const qreal side = qMin(width, height);
        // The stroke follows the shorter side while the points follow width and height separately,
        // so an oblong picture stretches the mark but not its thickness.
        painter.setPen(QPen(colour, side / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (style == QLatin1String("check")) {
            painter.drawPolyline(QPolygonF({ QPointF(width * 0.18, height * 0.52), QPointF(width * 0.42, height * 0.76),
                                             QPointF(width * 0.84, height * 0.26) }));
        } else {
            painter.drawLine(QPointF(width * 0.25, height * 0.25), QPointF(width * 0.75, height * 0.75));
            painter.drawLine(QPointF(width * 0.75, height * 0.25), QPointF(width * 0.25, height * 0.75));
        }
    } else if (style == QLatin1String("symbol")) {
        // Line symbols on a 100-unit square, centred, stroke 8 units.
        const qreal side = qMin(width, height);
        painter.translate((width - side) / 2.0, (height - side) / 2.0);
        painter.scale(side / 100.0, side / 100.0);
        QPen pen(colour, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The head is built pointing right with its tip at the origin, then turned and moved to
        // the tip. QTransform applies the last call first to the points, so translate has to be
        // written before rotate.
        auto arrowHead = [&](QPointF tip, qreal angleDegrees) {
            QPainterPath head;
            head.moveTo(-14, -12);
            head.lineTo(0, 0);
            head.lineTo(-14, 12);
            QTransform t;
            t.translate(tip.x(), tip.y());
            t.rotate(angleDegrees);
            painter.drawPath(t.map(head));
        };
        if (label == QLatin1String("minimise")) {
            painter.drawLine(QPointF(22, 58), QPointF(78, 58));
        } else if (label == QLatin1String("swap")) {
            painter.drawLine(QPointF(20, 36), QPointF(80, 36));
            arrowHead(QPointF(80, 36), 0);
            painter.drawLine(QPointF(80, 64), QPointF(20, 64));
            // Turned by 180 degrees, the same head points left for the lower arrow.
            arrowHead(QPointF(20, 64), 180);
        } else if (label == QLatin1String("gear")) {
            QPainterPath teeth;
            for (int i = 0; i < 8; ++i) {
                QTransform t;
                t.translate(50, 50);
                t.rotate(i * 45);
                // A tooth reaches in to 26 units from the centre, while the ring of radius 24 with
                // its stroke of 8 reaches out to 28. That overlap joins them without a gap.
                teeth.addPolygon(t.map(QPolygonF({ QPointF(-7, -38), QPointF(7, -38), QPointF(7, -26), QPointF(-7, -26) })));
                // addPolygon leaves its outline open, so it is closed before the next tooth is
                // added.
                teeth.closeSubpath();
            }
            // Teeth are filled without a pen, which would thicken them by half a stroke on all
            // sides. Pen and empty brush are then restored for the two circles.
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPath(teeth);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(50, 50), 24, 24);
            painter.drawEllipse(QPointF(50, 50), 8, 8);
        } else if (label == QLatin1String("back")) {
            painter.drawPolyline(QPolygonF({ QPointF(62, 20), QPointF(32, 50), QPointF(62, 80) }));
        } else if (label == QLatin1String("refresh")) {
            painter.drawArc(QRectF(22, 22, 56, 56), 60 * 16, 300 * 16);
            // The tip sits where the arc begins, at 60 degrees on a radius of 28: x is 50 + 14 =
            // 64 and y is 50 - 24.2, about 25.8.
            arrowHead(QPointF(64, 25.8), -30);
        } else if (label == QLatin1String("folder")) {
            QPainterPath folder;
            folder.moveTo(16, 30);
            folder.lineTo(40, 30);
            folder.lineTo(48, 38);
            folder.lineTo(84, 38);
            folder.lineTo(84, 76);
            folder.lineTo(16, 76);
            folder.closeSubpath();
            painter.drawPath(folder);
        } else {
            return QImage();
        }
    } else if (style == QLatin1String("qr")) {
        // Without antialiasing, neighbouring cells meet with hard edges and no faint seams between
        // them.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(image.rect(), colour2);
        const int cells = 25;
        // One empty cell is kept as a margin on either side, so a 270-pixel square gives cells of
        // 10 pixels.
        const qreal cell = qMin(width, height) / qreal(cells + 2);
        uint seed = qHash(label);
        // Three nested squares of 7, 5 and 3 cells in alternating colours. The first of the added
        // cells in the offsets is the margin.
        auto finder = [&](int cx, int cy) {
            painter.fillRect(QRectF((cx + 1) * cell, (cy + 1) * cell, 7 * cell, 7 * cell), colour);
            painter.fillRect(QRectF((cx + 2) * cell, (cy + 2) * cell, 5 * cell, 5 * cell), colour2);
            painter.fillRect(QRectF((cx + 3) * cell, (cy + 3) * cell, 3 * cell, 3 * cell), colour);
        };
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                // A linear congruential step; unsigned overflow wraps and is part of the method.
                // Bit 16 is tested because the low bits of such a generator repeat after short
                // periods.
                seed = seed * 1103515245u + 12345u;
                if ((seed >> 16) & 1)
                    painter.fillRect(QRectF((x + 1) * cell, (y + 1) * cell, cell, cell), colour);
            }
        }
        // Drawn after the scattered cells so that they cover them, in three corners. The far ones
        // start at cell 25 - 7 = 18.
        finder(0, 0);
        finder(cells - 7, 0);
        finder(0, cells - 7);
    } else if (style == QLatin1String("art")) {
        if (!drawArt(painter, width, height, colour, colour2, label))
            return QImage();
    } else {
        return QImage();
    }
    return image;
}

} // namespace

// Returns 2 for wrong usage and 1 for other failures. The first bad line ends the run, and
// pictures written before it stay on disk.
int main(int argc, char **argv)
{
    // Drawing text with QPainter needs a QGuiApplication, even when the target is an image and no
    // window opens.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: skingen <list> <output folder>\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "skingen: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The path "." stands for the output folder itself, which is created with its parents. An
    // existing folder counts as success.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[2]);
        return 1;
    }

    QTextStream in(&list);
    in.setCodec("UTF-8");
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Counted before blank lines and comments are skipped, so the number in an error message
        // matches the list file.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Runs of spaces count as one separator, so the columns of the list may be aligned.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool widthOk = false, heightOk = false;
        // value() yields an empty string on a short line, so the conversion fails through its flag
        // instead of reading past the end.
        const int width = words.value(1).toInt(&widthOk);
        const int height = words.value(2).toInt(&heightOk);
        const QColor colour(words.value(4));
        const QColor colour2 = words.size() > 5 ? QColor(words.at(5)) : QColor(Qt::white);
        // The label starts at the seventh word, so a line with a label must also give colour2. In
        // "a.png 64 64 icon red white Go on" the label is "Go on".
        const QString label = words.mid(6).join(QLatin1Char(' '));
        // The word count is tested before at(3) is used, and at(0) below is reached just when a
        // picture was drawn. Bad fields and unknown names thus share one error message.
        const QImage picture = (words.size() >= 5 && widthOk && heightOk && width > 0 && height > 0
                                && colour.isValid())
            ? drawPicture(width, height, words.at(3), colour, colour2, label)
            : QImage();
        if (picture.isNull()) {
            std::fprintf(stderr, "skingen: %s:%d: cannot draw \"%s\"\n", argv[1], lineNumber,
                         qPrintable(line));
            return 1;
        }
        const QString path = out.filePath(words.at(0));
        // A file name in the list may contain subfolders, which are made here. If that fails, the
        // save below fails and reports it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The picture format follows from the file name's suffix.
        if (!picture.save(path)) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
