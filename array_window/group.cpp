// SPDX-License-Identifier: GPL-3.0-or-later
#include "array_window/group.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace array_window {

namespace {

QAccessibleInterface* GroupFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("array_window::Group") || !object->isWidgetType()) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
}

}  // namespace

Group::Group(const QString& title, QWidget* parent) : QWidget(parent) {
    InstallAccessibleGroups();
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    // The rule below the title is drawn in the room its bottom margin leaves.
    title_->setContentsMargins(0, 0, 0, 3);
    column->addWidget(title_);
}

void Group::setContent(QLayout* content) {
    // Indented under the title, as a group box's contents are.
    content->setContentsMargins(fontMetrics().averageCharWidth(), 0, 0, 0);
    static_cast<QVBoxLayout*>(layout())->addLayout(content, 1);
}

void Group::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    const int y = title_->geometry().bottom();
    painter.drawLine(0, y, width() - 1, y);
}

void InstallAccessibleGroups() {
    static const bool installed = [] {
        QAccessible::installFactory(&GroupFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace array_window
