#pragma once

#include <QSet>
#include <QTimer>
#include <QWidget>

// A small self-drawn single-line field meant for a graphics scene (through a
// proxy widget). Typing happens on key release; only printable text is taken.
class QVSceneLineEdit : public QWidget
{
    Q_OBJECT
public:
    explicit QVSceneLineEdit(QWidget *parent = nullptr);

    int cursorPosition() const { return m_cursorPos; }
    int maxLength() const { return m_maxLength; }

signals:
    void sigEnterPressed();
    void editingFinished();

public slots:
    void setText(const QString &newText);
    void slotOnTimer();
    void onPaste();
    void setAlignment(Qt::Alignment flag);
    void setDefaultText(const QString &string);
    void setMaxLength(int length);
    QString displayText() const { return m_text; }
    QString text() const { return m_text; }
    void setBeUpper(bool toUpper) { m_beUpper = toUpper; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateTextX(int textWidth);
    int insertText(const QString &text);

    QString m_text;
    QString m_defaultText;
    QTimer m_caretTimer;
    bool m_caretVisible = false;
    int m_cursorPos = 0;
    int m_caretWidth = 2;
    int m_textX = 0;
    Qt::Alignment m_alignment;
    int m_maxLength = 999;
    bool m_beUpper = true;
    bool m_focused = false;
    // Keys whose press was a shortcut (Ctrl+V): their release types nothing.
    QSet<int> m_shortcutKeys;
};
