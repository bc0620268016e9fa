// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up as the user meets it: from launch to the first paint of the window, then quit.
// Built three times: as r2mel_startup with R2MEL's Form1, exactly as app/main.cpp shows
// it; as r2mel_startup_peer with an empty Qt Widgets window of the same size, the peer that
// bench/startup.sh measures beside it; and as r2mel_startup_label, that empty window with
// one line of text, which shows what drawing any text costs (Qt's font database and the
// first glyphs); and as r2mel_startup_widgets, a plain window with the same 27 Qt widgets,
// texts, places and fonts from the control table and nothing of Form1's own; and as
// r2mel_startup_array with r2mel-array's window, as app_array/main.cpp shows it.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#ifdef R2MEL_STARTUP_ARRAY
#include "array_window/array_window.h"
#elif !defined(R2MEL_STARTUP_PEER)
#include "ui/form1.h"
#endif
#ifdef R2MEL_STARTUP_WIDGETS
#include "ui/control_table.h"
#endif

namespace {

// Quits once the window has painted itself for the first time.
class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool quitting_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
#ifdef R2MEL_STARTUP_PEER
    QWidget window;
    window.setFixedSize(408, 263);
#ifdef R2MEL_STARTUP_LABEL
    QLabel label(QStringLiteral("HBT TOLVERN CALCULATOR"), &window);
#endif
#ifdef R2MEL_STARTUP_WIDGETS
    for (const ui::ControlDescription& row : ui::Form1Controls()) {
        const QString text = QString::fromUtf8(row.text);
        QWidget* widget = nullptr;
        switch (row.kind) {
            case ui::ControlKind::Label:
                widget = new QLabel(text, &window);
                break;
            case ui::ControlKind::TextBox:
                widget = new QLineEdit(text, &window);
                break;
            case ui::ControlKind::CommandButton:
                widget = new QPushButton(text, &window);
                break;
            case ui::ControlKind::OptionButton:
                widget = new QRadioButton(text, &window);
                break;
        }
        widget->setGeometry(ui::TwipsToPixels(row.left), ui::TwipsToPixels(row.top),
                            ui::TwipsToPixels(row.width), ui::TwipsToPixels(row.height));
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(row.points);
        font.setBold(row.bold);
        font.setItalic(row.italic);
        widget->setFont(font);
    }
#endif
#elif defined(R2MEL_STARTUP_ARRAY)
    array_window::ArrayWindow window;
#else
    ui::Form1 window;
#endif
    QuitAfterFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
