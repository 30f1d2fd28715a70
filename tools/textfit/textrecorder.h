#pragma once
// A paint device that draws nothing and records every text run painted on
// it: where its glyphs' ink lies and whether any of it falls outside the area
// that the painter lets it reach (the clip that QPainter::drawText sets on a
// rectangle too small for its text, an item's own clip, the device's edge).
// Texts wholly covered by an opaque fill painted after them are forgotten.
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
    void clear() { m_runs.clear(); }

    void record(const TextRun &run) { m_runs.append(run); }
    // An opaque fill over `area`: the runs wholly under it are out of sight.
    void cover(const QRectF &area);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<QPaintEngine> m_engine;
    QVector<TextRun> m_runs;
};

// Paints a whole scene, a widget with its children, or one graphics item
// (with its children, at its own origin) onto a recorder of that size.
void paintScene(QGraphicsScene &scene, TextRecorder &recorder);
void paintWidget(QWidget *widget, TextRecorder &recorder);
void paintItem(QGraphicsItem *item, TextRecorder &recorder);

// One line per run: the text and its rectangles.
QString describe(const TextRun &run);

} // namespace textcheck
