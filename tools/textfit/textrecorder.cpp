#include "tools/textfit/textrecorder.h"

#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextItem>
#include <QWidget>
#include <functional>

namespace textcheck {

namespace {

// Ink is measured in whole pixels of the glyph images: a pixel of slack keeps
// a glyph that touches its rectangle's edge from counting as cut.
constexpr qreal kSlack = 1.0;

// The glyphs' ink from the run's baseline origin. Across the line it runs
// from the first glyph's left edge to the last one's right edge, each glyph
// at its place along the advances: a font drawn bold by thickening its
// glyphs has each one a little wider, but not the line by their sum.
QRectF inkOf(const QFontMetricsF &metrics, const QString &text)
{
    int begin = 0, end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    auto glyphAt = [&](int i, bool last) {
        if (last && i > begin && text.at(i).isLowSurrogate())
            --i;
        return text.mid(i, text.at(i).isHighSurrogate() ? 2 : 1);
    };
    const QString first = glyphAt(begin, false);
    const QString lastGlyph = glyphAt(end - 1, true);
    const qreal start = metrics.horizontalAdvance(text.left(begin));
    const qreal left = start + qMin<qreal>(0, metrics.boundingRect(first).left());
    const qreal lastAt = metrics.horizontalAdvance(text.left(end)) - metrics.horizontalAdvance(lastGlyph);
    const QRectF lastInk = metrics.boundingRect(lastGlyph);
    const qreal right = lastAt + qMax(lastInk.right(), metrics.horizontalAdvance(lastGlyph));
    const QRectF whole = metrics.boundingRect(text);
    return QRectF(left, whole.top(), right - left, whole.height());
}

class RecordingEngine : public QPaintEngine
{
public:
    explicit RecordingEngine(TextRecorder *device)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_device(device)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &) override
    {
        if (!pixmap.isNull())
            mark(r, 0, "picture");
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        if (!image.isNull())
            mark(r, 0, "picture");
    }
    void drawPath(const QPainterPath &path) override { drawOutline(path.boundingRect(), true); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        drawOutline(QPolygonF(QVector<QPointF>(points, points + count)).boundingRect(), mode != PolylineMode);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon.append(points[i]);
        drawOutline(polygon.boundingRect(), mode != PolylineMode);
    }

    // An opaque fill painted later hides the texts under it: a widget over
    // another, a page over the one below.
    void drawRects(const QRectF *rects, int count) override
    {
        const QBrush brush = state->brush();
        if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255
            || state->compositionMode() != QPainter::CompositionMode_SourceOver
            || !state->transform().isAffine())
            return;
        QPainter *p = painter();
        for (int i = 0; i < count; ++i) {
            QRectF covered = state->transform().mapRect(rects[i]);
            if (p->hasClipping())
                covered &= state->transform().map(p->clipPath()).boundingRect();
            m_device->cover(covered);
        }
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }

    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        QPainter *p = painter();
        // The painter's whole matrix, with the offset of a widget painted
        // into its window.
        const QTransform toDevice = state->transform();
        const QRectF logicalInk = inkOf(QFontMetricsF(item.font(), m_device), text).translated(origin);
        TextRun run;
        run.text = text;
        run.ink = toDevice.mapRect(logicalInk);
        const QRectF device(QPointF(0, 0), QSizeF(m_device->width(), m_device->height()));
        // A page slid away stands off the device: out of sight, not cut.
        if (!run.ink.intersects(device))
            return;
        QRectF reachable = device & systemArea();
        if (p->hasClipping())
            reachable &= toDevice.map(p->clipPath()).boundingRect();
        run.reachable = reachable;
        const QRectF inner = run.ink.adjusted(kSlack, kSlack, -kSlack, -kSlack);
        run.lost = !inner.isEmpty() && !reachable.contains(inner);
        m_device->record(run);
    }

private:
    // Where a widget painted into its window may draw: its own rectangle, or
    // what of it its parents leave visible.
    QRectF systemArea() const
    {
        const QRegion system = systemClip();
        return system.isEmpty() ? QRectF(QPointF(0, 0), QSizeF(m_device->width(), m_device->height()))
                                : QRectF(system.boundingRect());
    }

    // A line or a shape: what its pen strokes and, when filled, its brush
    // covers. Nothing visible draws no mark.
    void drawOutline(const QRectF &bounds, bool filled)
    {
        const QPen pen = state->pen();
        const QBrush brush = state->brush();
        const bool stroked = pen.style() != Qt::NoPen && pen.color().alpha() > 0;
        const bool painted = filled && brush.style() != Qt::NoBrush && brush.color().alpha() > 0;
        if (painted)
            mark(bounds, stroked ? pen.widthF() : 0, "shape");
        else if (stroked)
            mark(bounds, pen.widthF(), "line");
    }

    void mark(const QRectF &logical, qreal penWidth, const char *kind)
    {
        const qreal half = qMax<qreal>(penWidth, 1) / 2;
        QRectF area = state->transform().mapRect(logical.adjusted(-half, -half, half, half));
        QPainter *p = painter();
        if (p->hasClipping())
            area &= state->transform().map(p->clipPath()).boundingRect();
        area &= QRectF(QPointF(0, 0), QSizeF(m_device->width(), m_device->height())) & systemArea();
        if (area.isEmpty())
            return;
        m_device->record(Mark { area, kind });
    }

    TextRecorder *m_device;
};

QRectF visibleInk(const TextRun &run)
{
    return run.ink & run.reachable;
}

// The line a text draws under itself (a mnemonic's underline): thin, level,
// and no wider than the text.
bool isUnderline(const Mark &mark, const TextRun &run)
{
    return qstrcmp(mark.kind, "line") == 0 && mark.area.height() <= 2 * kSlack + 1
        && mark.area.left() >= run.ink.left() - 2 * kSlack && mark.area.right() <= run.ink.right() + 2 * kSlack
        && mark.area.top() >= run.ink.top() && mark.area.bottom() <= run.ink.bottom() + 2 * kSlack;
}

} // namespace

TextRecorder::TextRecorder(const QSize &size)
    : m_size(size)
    , m_engine(new RecordingEngine(this))
{
}

TextRecorder::~TextRecorder() = default;

QPaintEngine *TextRecorder::paintEngine() const
{
    return m_engine.get();
}

int TextRecorder::metric(PaintDeviceMetric metric) const
{
    // Everything as an image of the same size answers, so that fonts resolve
    // as they do when the page is drawn for real.
    static const QImage reference(1, 1, QImage::Format_ARGB32_Premultiplied);
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        return qRound(m_size.width() * 25.4 / reference.logicalDpiX());
    case PdmHeightMM:
        return qRound(m_size.height() * 25.4 / reference.logicalDpiY());
    case PdmNumColors:
        return reference.colorCount();
    case PdmDepth:
        return reference.depth();
    case PdmDpiX:
        return reference.logicalDpiX();
    case PdmDpiY:
        return reference.logicalDpiY();
    case PdmPhysicalDpiX:
        return reference.physicalDpiX();
    case PdmPhysicalDpiY:
        return reference.physicalDpiY();
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}

void TextRecorder::cover(const QRectF &area)
{
    if (area.isEmpty())
        return;
    for (int i = m_runs.size() - 1; i >= 0; --i) {
        // The glyph images' edge pixels may hold no ink: a text whose ink
        // only touches the fill's edge is out of sight as well.
        const QRectF ink = m_runs[i].ink;
        const QRectF inner = ink.adjusted(kSlack, kSlack, -kSlack, -kSlack);
        if (area.contains(inner.isEmpty() ? ink : inner))
            m_runs.remove(i);
    }
    for (int i = m_marks.size() - 1; i >= 0; --i) {
        if (area.contains(m_marks[i].area))
            m_marks.remove(i);
    }
}

QVector<QPair<TextRun, Mark>> TextRecorder::crossings() const
{
    QVector<QPair<TextRun, Mark>> found;
    for (const TextRun &run : m_runs) {
        // A pixel of slack on each side: ink that touches a line or a
        // picture's edge does not cross it.
        const QRectF visible = visibleInk(run);
        const QRectF inner = visible.adjusted(kSlack, kSlack, -kSlack, -kSlack);
        if (inner.isEmpty())
            continue;
        for (const Mark &mark : m_marks) {
            if (inner.intersects(mark.area) && !isUnderline(mark, run)
                && !mark.area.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(visible))
                found.append({ run, mark });
        }
    }
    return found;
}

QVector<TextRun> TextRecorder::losses() const
{
    QVector<TextRun> lost;
    for (const TextRun &run : m_runs) {
        if (run.lost)
            lost.append(run);
    }
    return lost;
}

QVector<QPair<TextRun, TextRun>> TextRecorder::overlaps() const
{
    QVector<QPair<TextRun, TextRun>> found;
    for (int i = 0; i < m_runs.size(); ++i) {
        for (int j = i + 1; j < m_runs.size(); ++j) {
            // Only what shows can be drawn over: a line scrolled under its
            // page's edge is cut there, not over what lies beyond.
            const QRectF common = visibleInk(m_runs[i]) & visibleInk(m_runs[j]);
            // Lines of one paragraph and runs of one line meet at most at
            // their edges; a quarter of the lower run's height is a text
            // drawn over another.
            const qreal lower = qMin(m_runs[i].ink.height(), m_runs[j].ink.height());
            if (common.width() > 2 && common.height() > qMax(2.0, lower / 4))
                found.append({ m_runs[i], m_runs[j] });
        }
    }
    return found;
}

void paintScene(QGraphicsScene &scene, TextRecorder &recorder)
{
    QPainter painter(&recorder);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(0, 0, recorder.width(), recorder.height()), scene.sceneRect());
}

void paintWidget(QWidget *widget, TextRecorder &recorder)
{
    widget->render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
}

void paintItem(QGraphicsItem *item, QPaintDevice &device)
{
    QPainter painter(&device);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    std::function<void(QGraphicsItem *)> paintTree = [&](QGraphicsItem *node) {
        if (!node->isVisible())
            return;
        painter.save();
        if (node != item)
            painter.setTransform(node->itemTransform(item), true);
        QStyleOptionGraphicsItem option;
        option.rect = node->boundingRect().toAlignedRect();
        option.exposedRect = node->boundingRect();
        if (node->flags() & QGraphicsItem::ItemClipsToShape)
            painter.setClipPath(node->shape(), Qt::IntersectClip);
        node->paint(&painter, &option, nullptr);
        painter.restore();
        for (QGraphicsItem *child : node->childItems())
            paintTree(child);
    };
    paintTree(item);
}

QString describe(const TextRun &run)
{
    auto rect = [](const QRectF &r) {
        return QStringLiteral("(%1,%2 %3x%4)")
            .arg(r.x(), 0, 'f', 1)
            .arg(r.y(), 0, 'f', 1)
            .arg(r.width(), 0, 'f', 1)
            .arg(r.height(), 0, 'f', 1);
    };
    return QStringLiteral("\"%1\" ink %2 in %3").arg(run.text, rect(run.ink), rect(run.reachable));
}

QString describe(const Mark &mark)
{
    const QRectF &r = mark.area;
    return QStringLiteral("%1 (%2,%3 %4x%5)")
        .arg(QLatin1String(mark.kind))
        .arg(r.x(), 0, 'f', 1)
        .arg(r.y(), 0, 'f', 1)
        .arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

} // namespace textcheck
