#pragma once
// A paint device that draws nothing and records every text run painted on
// it: where its glyphs' ink lies and whether any of it falls outside the area
// that the painter lets it reach (the clip that QPainter::drawText sets on a
// rectangle too small for its text, an item's own clip, the device's edge).
// Texts wholly covered by an opaque fill painted after them are forgotten.
// Beside the texts it records the marks drawn around them (pictures, lines,
// shapes: icons, buttons, arrows), so that a text running into one is found.
// Whatever paints through a QPainter can be checked with it: graphics scenes,
// widgets, the labels inside them.

#include <QPaintDevice>
#include <QRectF>
#include <QString>
#include <QVector>
#include <memory>

class QGraphicsItem;
class QGraphicsScene;
class QWidget;

namespace textcheck {

struct TextRun
{
    QString text;     // the run as drawn (one line, or one script within it)
    QRectF ink;       // its glyphs' ink, in device pixels
    QRectF reachable; // the part of the device the painter let it reach
    bool lost = false; // some of its ink lies outside `reachable`
};

// Something other than a text: a picture, a stroked line or a filled shape,
// by the rectangle it covers on the device.
struct Mark
{
    QRectF area;
    const char *kind; // "picture", "line" or "shape"
};

class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(const QSize &size);
    ~TextRecorder() override;

    QPaintEngine *paintEngine() const override;

    const QVector<TextRun> &runs() const { return m_runs; }
    // The runs that lose a glyph.
    QVector<TextRun> losses() const;
    // Pairs of runs whose ink overlaps by more than a touch: one drawn over
    // the other.
    QVector<QPair<TextRun, TextRun>> overlaps() const;
    const QVector<Mark> &marks() const { return m_marks; }
    // Runs that cross the edge of a mark: drawn partly over a picture, a
    // line or a shape. A text wholly inside a mark (a label on its button, a
    // line on its band) is where it belongs.
    QVector<QPair<TextRun, Mark>> crossings() const;
    void clear()
    {
        m_runs.clear();
        m_marks.clear();
    }

    void record(const TextRun &run) { m_runs.append(run); }
    void record(const Mark &mark) { m_marks.append(mark); }
    // An opaque fill over `area`: the runs and marks wholly under it are out
    // of sight.
    void cover(const QRectF &area);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<QPaintEngine> m_engine;
    QVector<TextRun> m_runs;
    QVector<Mark> m_marks;
};

// Paints a whole scene, a widget with its children, or one graphics item
// (with its children, at its own origin) onto a recorder of that size; the
// item also onto a picture, to look at.
void paintScene(QGraphicsScene &scene, TextRecorder &recorder);
void paintWidget(QWidget *widget, TextRecorder &recorder);
void paintItem(QGraphicsItem *item, QPaintDevice &device);

// One line per run: the text and its rectangles.
QString describe(const TextRun &run);
QString describe(const Mark &mark);

} // namespace textcheck
