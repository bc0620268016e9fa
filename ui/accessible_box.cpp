// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/accessible_box.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include "ui/input_box.h"

namespace ui {

namespace {

bool IsWordOrSentence(QAccessible::TextBoundaryType type) {
    return type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary;
}

// The word or sentence that holds `offset` (the last one at or past the end), as [start,
// end). Each step moves the finder on, so this always returns.
void SegmentAt(const QString& text, QAccessible::TextBoundaryType type, int offset, int* start,
               int* end) {
    const int length = static_cast<int>(text.size());
    offset = std::clamp(offset, 0, length);
    if (length == 0) {
        *start = *end = 0;
        return;
    }
    QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                 : QTextBoundaryFinder::Sentence,
                               text);
    finder.setPosition(offset);
    int from = offset;
    if (offset == length || !finder.isAtBoundary()) {
        from = static_cast<int>(finder.toPreviousBoundary());
        if (from < 0) from = 0;
    }
    finder.setPosition(from);
    int to = static_cast<int>(finder.toNextBoundary());
    if (to < 0 || to > length) to = length;
    *start = from;
    *end = to;
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* box = qobject_cast<InputBox*>(object)) return new AccessibleInputBox(box);
    // The window a frame (Qt calls a plain top-level widget a filler), the two options a
    // group, so that a screen reader says where they stand ("1 of 2").
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        if (widget->isWindow() && widget->objectName() == QLatin1String("Form1")) {
            return new QAccessibleWidget(widget, QAccessible::Window);
        }
        if (widget->objectName() == QLatin1String("Mounting") && !widget->isWindow()) {
            return new QAccessibleWidget(widget, QAccessible::Grouping);
        }
    }
    return nullptr;
}

}  // namespace

AccessibleInputBox::AccessibleInputBox(InputBox* box)
    : QAccessibleWidget(box, QAccessible::EditableText) {}

InputBox* AccessibleInputBox::box() const { return static_cast<InputBox*>(widget()); }

QString AccessibleInputBox::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return box()->text();
    return QAccessibleWidget::text(t);
}

void AccessibleInputBox::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value && !box()->isReadOnly()) {
        box()->setText(text);
        return;
    }
    QAccessibleWidget::setText(t, text);
}

QAccessible::State AccessibleInputBox::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !box()->isReadOnly();
    state.readOnly = box()->isReadOnly();
    state.selectableText = true;
    state.multiLine = false;
    return state;
}

void* AccessibleInputBox::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

void AccessibleInputBox::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !box()->hasSelectedText()) return;
    *startOffset = box()->selectionStart();
    *endOffset = box()->selectionEnd();
}

int AccessibleInputBox::selectionCount() const { return box()->hasSelectedText() ? 1 : 0; }

void AccessibleInputBox::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void AccessibleInputBox::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) box()->deselect();
}

void AccessibleInputBox::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    box()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleInputBox::cursorPosition() const { return box()->cursorPosition(); }

void AccessibleInputBox::setCursorPosition(int position) { box()->setCursorPosition(position); }

QString AccessibleInputBox::text(int startOffset, int endOffset) const {
    if (startOffset > endOffset) return {};
    return box()->text().mid(startOffset, endOffset - startOffset);
}

QString AccessibleInputBox::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    if (!IsWordOrSentence(boundaryType)) {
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    const QString text = box()->text();
    SegmentAt(text, boundaryType, offset, startOffset, endOffset);
    return text.mid(*startOffset, *endOffset - *startOffset);
}

QString AccessibleInputBox::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    if (!IsWordOrSentence(boundaryType)) {
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset,
                                                          endOffset);
    }
    const QString text = box()->text();
    int start = 0;
    int end = 0;
    SegmentAt(text, boundaryType, offset, &start, &end);
    if (start == 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    SegmentAt(text, boundaryType, start - 1, startOffset, endOffset);
    return text.mid(*startOffset, *endOffset - *startOffset);
}

QString AccessibleInputBox::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    if (!IsWordOrSentence(boundaryType)) {
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset,
                                                         endOffset);
    }
    const QString text = box()->text();
    const int length = static_cast<int>(text.size());
    int start = 0;
    int end = 0;
    SegmentAt(text, boundaryType, offset, &start, &end);
    if (end >= length) {
        *startOffset = *endOffset = length;
        return {};
    }
    SegmentAt(text, boundaryType, end, startOffset, endOffset);
    return text.mid(*startOffset, *endOffset - *startOffset);
}

int AccessibleInputBox::characterCount() const { return static_cast<int>(box()->text().size()); }

QRect AccessibleInputBox::characterRect(int offset) const {
    const QString text = box()->text();
    if (offset < 0 || offset >= text.size()) return {};
    // From where the caret is drawn, by the advances of the text between it and the offset.
    const QFontMetrics metrics(box()->font());
    const QRect caret = box()->caretRect();
    const int cursor = box()->cursorPosition();
    const int origin = caret.center().x() - metrics.horizontalAdvance(text.left(cursor));
    const int x = origin + metrics.horizontalAdvance(text.left(offset));
    const QRect local(x, caret.top(), metrics.horizontalAdvance(text.at(offset)), caret.height());
    return QRect(box()->mapToGlobal(local.topLeft()), local.size());
}

int AccessibleInputBox::offsetAtPoint(const QPoint& point) const {
    return box()->cursorPositionAt(box()->mapFromGlobal(point));
}

void AccessibleInputBox::scrollToSubstring(int startIndex, int endIndex) {
    // A line edit scrolls to keep its cursor in view.
    box()->setCursorPosition(endIndex);
    box()->setCursorPosition(startIndex);
}

QString AccessibleInputBox::attributes(int offset, int* startOffset, int* endOffset) const {
    // One run of the box's font for the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    Q_UNUSED(offset);
    return {};
}

void AccessibleInputBox::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void AccessibleInputBox::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void AccessibleInputBox::replaceText(int startOffset, int endOffset, const QString& text) {
    if (box()->isReadOnly()) return;
    box()->setText(box()->text().replace(startOffset, endOffset - startOffset, text));
}

void InstallAccessibleInputBoxes() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace ui
