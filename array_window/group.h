// SPDX-License-Identifier: GPL-3.0-or-later
// A titled group of controls that a screen reader hears as a group ("Array, grouping"),
// drawn as its title over a rule. Fusion's QGroupBox draws its frame from a pixmap stretched
// over the whole box, which for the window's five groups cost a fifth of its start-up.
#pragma once

#include <QWidget>

class QLabel;
class QLayout;

namespace array_window {

class Group : public QWidget {
    Q_OBJECT

public:
    Group(const QString& title, QWidget* parent);

    // What the group holds, below its title.
    void setContent(QLayout* content);
    QLabel* title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
};

// Makes every Group answer as a grouping; once per process.
void InstallAccessibleGroups();

}  // namespace array_window
