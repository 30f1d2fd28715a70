#pragma once

#include <QKeyEvent>
#include <QPointer>

// The keys that walk a single row of controls (the title bar, the bottom bar,
// the waiting page): Up goes back as Left does, Down goes on as Right does,
// and Return or Enter presses the focused control.
enum class RowKey { Other, Press, Back, Forward };

inline RowKey rowKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return RowKey::Press;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return RowKey::Back;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return RowKey::Forward;
    default:
        return RowKey::Other;
    }
}

// Hands a key to the row's doEnter, doLeft or doRight; returns false for any
// other key, which the row then treats in its own way.
template <class Row>
bool walkRow(Row *row, QKeyEvent *event)
{
    switch (rowKey(event->key())) {
    case RowKey::Press:
        row->doEnter(event);
        return true;
    case RowKey::Back:
        row->doLeft(event);
        return true;
    case RowKey::Forward:
        row->doRight(event);
        return true;
    case RowKey::Other:
        break;
    }
    return false;
}

// Where the arrow keys stand in a row of buttons, and what Return presses.
// The arrows walk on from the button they stand on, even after the mouse has
// clicked; Return presses only a button that the keys reached, so a mouse
// click followed by Return never fires a button twice.
template <class Button>
class RowFocus
{
public:
    Button *button() const { return m_button; }

    // The keys reach a button: it takes the key focus, and Return presses it.
    void reach(Button *button)
    {
        button->setFocus(Qt::OtherFocusReason);
        m_button = button;
        m_keyed = true;
    }

    // A mouse click takes the key focus away; the arrows stay where they stand.
    void takenByMouse()
    {
        if (m_button)
            m_button->clearFocus();
        m_keyed = false;
    }

    // The keys move on past the row's end.
    void leave()
    {
        if (m_button)
            m_button->clearFocus();
        m_button = nullptr;
        m_keyed = false;
    }

    // The button Return presses, or null.
    Button *pressable() const { return m_keyed ? m_button.data() : nullptr; }

private:
    QPointer<Button> m_button;
    bool m_keyed = false;
};
