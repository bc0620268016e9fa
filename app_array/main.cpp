// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel-array: shows the array's window, on a design file if one is named, and runs until
// it is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

#include "array_window/array_window.h"
#include "io/program.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("R2MEL"));
    QCoreApplication::setApplicationName(QString::fromLatin1(array_window::ArrayWindow::kProgram));
    QCoreApplication::setApplicationVersion(QStringLiteral(R2MEL_VERSION));
    // The Wayland app id and the X11 class a dock matches to the installed desktop entry.
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(array_window::ArrayWindow::kDesktopFileName));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The array analysis of R2MEL in a window: a layout's runaway and collapse limits, its "
        "hottest cells, the map of their rises and each cell's current."));
    parser.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("design"),
                                 QStringLiteral("a design saved from the window (.json)"),
                                 QStringLiteral("[DESIGN]"));
    parser.process(app);
    if (parser.isSet(version)) {
        std::puts(io::VersionText(array_window::ArrayWindow::kProgram, R2MEL_VERSION).c_str());
        return io::kDone;
    }
    if (parser.positionalArguments().size() > 1) {
        std::fputs(io::ProgramMessage(array_window::ArrayWindow::kProgram,
                                      "give at most one design file\n")
                       .c_str(),
                   stderr);
        return io::kUsageError;
    }

    array_window::ArrayWindow window;
    if (!parser.positionalArguments().isEmpty()) {
        window.openDesign(parser.positionalArguments().front());
    }
    window.show();
    const int status = QApplication::exec();
    // An analysis the user cancelled may still be running, and no one wants its result:
    // leaving without waiting for it, as the thread pool's destructor would.
    if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
