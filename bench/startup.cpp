// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up as the user meets it: from launch to the first paint of the window, then quit.
// Built three times: as r2mel_startup with R2MEL's Form1, exactly as app/main.cpp shows
// it; as r2mel_startup_peer with an empty Qt Widgets window of the same size, the peer that
// bench/startup.sh measures beside it; and as r2mel_startup_label, that empty window with
// one line of text, which shows what drawing any text costs (Qt's font database and the
// first glyphs).
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#ifndef R2MEL_STARTUP_PEER
#include "ui/form1.h"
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
#else
    ui::Form1 window;
#endif
    QuitAfterFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
