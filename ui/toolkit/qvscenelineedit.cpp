/*
 * Edits, scrolls and paints one line of text. Characters enter in two ways, typing on key release
 * and pasting on key press; both pass through printableOnly() and insertText(), which enforces the
 * length limit and moves the caret. The caret is an index into the text from 0 to its length, and
 * the horizontal text offset turns it into pixels for painting and back for mouse clicks. Gaining
 * focus starts the blink timer; losing it stops the timer and reports the end of editing.
 */
#include "ui/toolkit/qvscenelineedit.h"

#include "ui/toolkit/textfit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// Drops control characters, so a pasted "ab", line break, "cd" becomes "abcd" and the field stays
// on one line.
QString printableOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isPrint())
            out.append(c);
    }
    return out;
}

// Digits, Latin letters and minus count by key code; other keys count only while Shift is held.
// Ctrl, Meta or Alt rules a key out, since it then belongs to a shortcut.
bool isTypingKey(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    const int key = event->key();
    return (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)
           || key == Qt::Key_Minus || (event->modifiers() & Qt::ShiftModifier);
}

} // namespace

QVSceneLineEdit::QVSceneLineEdit(QWidget *parent)
    : QWidget(parent)
{
    m_caretTimer.setInterval(500);
    connect(&m_caretTimer, &QTimer::timeout, this, &QVSceneLineEdit::slotOnTimer);
}

void QVSceneLineEdit::setText(const QString &newText)
{
    // The text is taken as given, neither filtered nor cut to the maximum length.
    m_text = newText;
    m_cursorPos = m_text.size();
    update();
}

void QVSceneLineEdit::setAlignment(Qt::Alignment flag)
{
    m_alignment = flag;
    updateTextX(fontMetrics().horizontalAdvance(m_text));
    update();
}

void QVSceneLineEdit::setDefaultText(const QString &string)
{
    m_defaultText = string;
    update();
}

void QVSceneLineEdit::setMaxLength(int length)
{
    // Limits later insertions only; text already longer than this stays.
    m_maxLength = length;
}

void QVSceneLineEdit::updateTextX(int textWidth)
{
    // With a width of 200 and a text of 80, centred text starts at 60 and right-aligned text at
    // 120. The offset goes negative when the text is wider than the field. With no horizontal flag
    // set, the last offset stays.
    if (m_alignment & Qt::AlignHCenter)
        m_textX = (width() - textWidth) / 2;
    else if (m_alignment & Qt::AlignLeft)
        m_textX = 0;
    else if (m_alignment & Qt::AlignRight)
        m_textX = width() - textWidth;
}

// Inserts at the caret, never beyond the length limit; returns how many
// characters went in.
int QVSceneLineEdit::insertText(const QString &text)
{
    // The text can already exceed the limit after setText() or setMaxLength(); a negative count
    // would make left() return the whole string, so it is raised to 0.
    const int freeLength = qMax(0, m_maxLength - m_text.size());
    const QString piece = text.left(freeLength);
    m_cursorPos = qBound(0, m_cursorPos, m_text.size());
    m_text.insert(m_cursorPos, piece);
    m_cursorPos += piece.size();
    return piece.size();
}

void QVSceneLineEdit::onPaste()
{
    // Pasted text keeps its case, as the upper-case switch is read only for typed keys.
    const QClipboard *clipboard = QApplication::clipboard();
    if (clipboard)
        insertText(printableOnly(clipboard->text()));
    update();
}

void QVSceneLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        m_shortcutKeys.insert(event->key());
    if (event->key() == Qt::Key_V && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        onPaste();
    update();
    QWidget::keyReleaseEvent(event);
}

void QVSceneLineEdit::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The entry made on key press is needed because Ctrl may be let go before V, whose release
    // then carries no modifier and would type a "v". Auto-repeat releases leave the entry in place
    // until the real one.
    const bool wasShortcut = !event->isAutoRepeat() && m_shortcutKeys.remove(key);

    if (!wasShortcut && isTypingKey(event)) {
        if (m_text.size() >= m_maxLength)
            return;
        QString typed = printableOnly(event->text());
        // Upper-casing can lengthen the text ("ß" becomes "SS"), so the limit is applied again in
        // insertText().
        if (m_beUpper)
            typed = typed.toUpper();
        insertText(typed);
    }

    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        emit sigEnterPressed();

    updateTextX(fontMetrics().horizontalAdvance(m_text));

    m_cursorPos = qBound(0, m_cursorPos, m_text.size());
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m_cursorPos > 0) {
        // Both keys delete backwards.
        m_text.remove(m_cursorPos - 1, 1);
        --m_cursorPos;
    } else if (key == Qt::Key_Left && m_cursorPos >= 1) {
        --m_cursorPos;
    } else if (key == Qt::Key_Right && m_cursorPos < m_text.size()) {
        ++m_cursorPos;
    }

    update();
    QWidget::keyReleaseEvent(event);
}

void QVSceneLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    const int x = qRound(event->localPos().x());
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = metrics.horizontalAdvance(m_text);
    // Puts the caret before the clicked character. With three characters 10 pixels wide and offset
    // 0, a click at 15 passes the first prefix (10) and stops at the second (20), leaving the
    // caret at 1.
    if (x < textWidth + m_textX) {
        m_cursorPos = 0;
        for (int i = 1; i < m_text.size(); ++i) {
            if (x - m_textX <= metrics.horizontalAdvance(m_text.left(i)))
                break;
            m_cursorPos = i;
        }
        update();
        QWidget::mouseReleaseEvent(event);
    } else {
        m_cursorPos = m_text.size();
    }
}

void QVSceneLineEdit::slotOnTimer()
{
    m_caretVisible = !m_caretVisible;
    update();
}

void QVSceneLineEdit::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    m_caretTimer.start();
    QWidget::focusInEvent(event);
}

void QVSceneLineEdit::focusOutEvent(QFocusEvent *event)
{
    m_caretTimer.stop();
    // Starting hidden, the caret appears at the first timer tick after focus returns.
    m_caretVisible = false;
    update();
    // In a graphics proxy one loss of focus can arrive twice (from the
    // proxy and from the widget itself); report it once.
    if (m_focused) {
        m_focused = false;
        emit editingFinished();
    }
    QWidget::focusOutEvent(event);
}

void QVSceneLineEdit::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass has to draw this primitive itself for a style sheet background to
    // show.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const QFontMetrics metrics = fontMetrics();
    const QString &shown = m_text.isEmpty() ? m_defaultText : m_text;
    updateTextX(metrics.horizontalAdvance(shown));
    // Centres the line vertically: height 30, ascent 12 and descent 4 give baseline 19, so the
    // text spans 7 to 23.
    const int baseline = (height() + metrics.ascent() - metrics.descent()) / 2;

    painter.setPen(m_text.isEmpty() ? Qt::gray : Qt::black);
    if (!hasFocus() && metrics.horizontalAdvance(shown) > width()) {
        // A name longer than the field (up to 63 bytes travel) is shown
        // whole in a smaller size while nobody edits it; editing scrolls it.
        const int horizontal = (m_alignment & Qt::AlignHCenter) ? Qt::AlignHCenter
            : (m_alignment & Qt::AlignLeft)                    ? Qt::AlignLeft
                                                               : Qt::AlignRight;
        toolkit::drawFittedText(&painter, QRectF(rect()), horizontal | Qt::AlignVCenter, shown);
        return;
    }
    painter.drawText(m_textX, baseline, shown);

    if (hasFocus() && m_caretVisible) {
        const int cursor = qBound(0, m_cursorPos, m_text.size());
        const int x = metrics.horizontalAdvance(m_text.left(cursor))
                      + int(m_textX + font().letterSpacing());
        painter.setPen(QPen(Qt::black, m_caretWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(x, baseline - metrics.ascent(), x, baseline + metrics.descent());
    }
}
