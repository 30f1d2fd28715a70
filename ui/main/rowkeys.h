#pragma once

#include <QKeyEvent>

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
