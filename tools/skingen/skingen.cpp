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

QImage drawPicture(int width, int height, const QString &style, const QColor &colour,
                   const QColor &colour2, const QString &label)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0.5, 0.5, width - 1.0, height - 1.0);
    const qreal radius = qMin(width, height) / 6.0;

    auto drawLabel = [&](const QColor &pen, qreal scale = 0.55) {
        if (label.isEmpty())
            return;
        QFont font(QStringLiteral("Liberation Sans"));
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
        painter.drawEllipse(area.adjusted(penWidth, penWidth, -penWidth, -penWidth));
    } else if (style == QLatin1String("gradient")) {
        QLinearGradient gradient(0, 0, 0, height);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, colour2);
        painter.fillRect(image.rect(), gradient);
    } else if (style == QLatin1String("radial")) {
        // Stretched to an ellipse over the picture.
        QRadialGradient gradient(QPointF(0.5, 0.5), 0.7072);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, colour2);
        painter.fillRect(image.rect(), gradient);
    } else if (style == QLatin1String("glyph")) {
        drawLabel(colour, 0.9);
    } else if (style == QLatin1String("check") || style == QLatin1String("cross")) {
        const qreal side = qMin(width, height);
        painter.setPen(QPen(colour, side / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (style == QLatin1String("check")) {
            painter.drawPolyline(QPolygonF({ QPointF(width * 0.18, height * 0.52), QPointF(width * 0.42, height * 0.76),
                                             QPointF(width * 0.84, height * 0.26) }));
        } else {
            painter.drawLine(QPointF(width * 0.25, height * 0.25), QPointF(width * 0.75, height * 0.75));
            painter.drawLine(QPointF(width * 0.75, height * 0.25), QPointF(width * 0.25, height * 0.75));
        }
    } else if (style == QLatin1String("qr")) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(image.rect(), colour2);
        const int cells = 25;
        const qreal cell = qMin(width, height) / qreal(cells + 2);
        uint seed = qHash(label);
        auto finder = [&](int cx, int cy) {
            painter.fillRect(QRectF((cx + 1) * cell, (cy + 1) * cell, 7 * cell, 7 * cell), colour);
            painter.fillRect(QRectF((cx + 2) * cell, (cy + 2) * cell, 5 * cell, 5 * cell), colour2);
            painter.fillRect(QRectF((cx + 3) * cell, (cy + 3) * cell, 3 * cell, 3 * cell), colour);
        };
        for (int y = 0; y < cells; ++y) {
            for (int x = 0; x < cells; ++x) {
                seed = seed * 1103515245u + 12345u;
                if ((seed >> 16) & 1)
                    painter.fillRect(QRectF((x + 1) * cell, (y + 1) * cell, cell, cell), colour);
            }
        }
        finder(0, 0);
        finder(cells - 7, 0);
        finder(0, cells - 7);
    } else {
        return QImage();
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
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
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[2]);
        return 1;
    }

    QTextStream in(&list);
    in.setCodec("UTF-8");
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool widthOk = false, heightOk = false;
        const int width = words.value(1).toInt(&widthOk);
        const int height = words.value(2).toInt(&heightOk);
        const QColor colour(words.value(4));
        const QColor colour2 = words.size() > 5 ? QColor(words.at(5)) : QColor(Qt::white);
        const QString label = words.mid(6).join(QLatin1Char(' '));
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
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!picture.save(path)) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
