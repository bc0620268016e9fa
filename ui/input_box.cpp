// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/input_box.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

namespace ui {

// Drops a single break at the end: "5\r\n" gives "5", but "5\n\n" gives "5 ", since the inner
// break is replaced by a space.
QString OneLine(const QString& pasted) {
    QString text = pasted;
    // The pair is tested first; the '\n' branch alone would leave its '\r' behind, to become a
    // trailing space.
    if (text.endsWith(QLatin1String("\r\n"))) {
        text.chop(2);
    } else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) {
        text.chop(1);
    }
    // "\r\n" comes before the character class so that the pair becomes one space, not two.
    static const QRegularExpression kBreaks(QStringLiteral("\r\n|[\r\n\t\u2028\u2029]"));
    text.replace(kBreaks, QStringLiteral(" "));
    return text;
}

namespace {

QString TooLong(qsizetype length) {
    return QStringLiteral(
               "The text to paste has %L1 characters; a box takes at most %L2 from "
               "a paste.")
        .arg(length)
        .arg(InputBox::kMaxPastedChars);
}

}  // namespace

void InputBox::pasteOneLine(QClipboard::Mode mode) {
    // insert() works on a read-only box too, so the check has to be made here.
    if (isReadOnly()) return;
    const QString text = QGuiApplication::clipboard()->text(mode);
    // The raw text is measured, before OneLine: 10,000 characters plus a final line break are
    // refused.
    if (text.size() > kMaxPastedChars) {
        emit pasteRefused(TooLong(text.size()));
        return;
    }
    // insert() replaces the selection, so inserting an empty clipboard's text would delete what is
    // selected.
    if (!text.isEmpty()) insert(OneLine(text));
}

void InputBox::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        pasteOneLine();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void InputBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu must outlive this function and delete itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The standard Paste action calls QLineEdit::paste, which keeps line breaks.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            action->disconnect();
            connect(action, &QAction::triggered, this, [this] { pasteOneLine(); });
        }
    }
    menu->popup(event->globalPos());
}

void InputBox::mouseReleaseEvent(QMouseEvent* event) {
    // On X11 the middle button pastes the selection.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // Moving the cursor also clears any selection, so the text goes in at the click and
        // replaces nothing.
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        pasteOneLine(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void InputBox::dropEvent(QDropEvent* event) {
    // A drag within the box moves its own one-line text: Qt's own handling does that.
    if (!event->mimeData()->hasText() || isReadOnly() || event->source() == this) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString text = event->mimeData()->text();
    if (text.size() > kMaxPastedChars) {
        // Refusing the drop tells the drag's source that nothing was taken.
        event->ignore();
        emit pasteRefused(TooLong(text.size()));
        return;
    }
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    insert(OneLine(text));
    event->acceptProposedAction();
}

}  // namespace ui
