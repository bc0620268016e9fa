// SPDX-License-Identifier: GPL-3.0-or-later
// The window's text box: a QLineEdit whose pasted and dropped text is made one line, so
// that a cell copied from a spreadsheet ("5" and a line break) arrives as the box shows it.
#pragma once

#include <QClipboard>
#include <QLineEdit>

namespace ui {

// Pasted text as one line: a line break at its end dropped, any other line break or tab a
// space.
QString OneLine(const QString& pasted);

class InputBox : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // A paste or drop longer than this is refused. A line edit lays out and paints its whole
    // line at every repaint, key and cursor blink: 10,000 characters paste and paint in
    // 5-30 ms (100,000 took 70-190 ms, a megabyte minutes under a screen reader). Typing is
    // not limited.
    static constexpr qsizetype kMaxPastedChars = 10'000;

    // Where the text cursor is drawn, in the box's coordinates (for the accessible text
    // interface, which must place characters on the screen).
    QRect caretRect() const { return cursorRect(); }

    // Inserts the clipboard's text (or the X11 selection's) made one line.
    void pasteOneLine(QClipboard::Mode mode = QClipboard::Clipboard);

signals:
    // A paste or drop was refused; `why` says so in a sentence.
    void pasteRefused(const QString& why);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace ui
