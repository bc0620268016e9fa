// SPDX-License-Identifier: GPL-3.0-or-later
// r2mel-array: shows the array's window, on a design file if one is named, and runs until
// it is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "array_window/array_window.h"
#include "io/program.h"
#include "ui/display.h"

namespace {

constexpr const char* kProgram = array_window::ArrayWindow::kProgram;

void Say(const QString& text) {
    std::fputs((io::ProgramMessage(kProgram, text.toStdString()) + "\n").c_str(), stderr);
}

// The options QGuiApplication and QApplication take on every platform, and X11's.
bool IsQtOption(const QString& name) {
    static const QStringList options{
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("geometry"),      QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),          QStringLiteral("qwindowtitle"),
        QStringLiteral("title"),         QStringLiteral("reverse"),
        QStringLiteral("session"),       QStringLiteral("style"),
        QStringLiteral("stylesheet"),    QStringLiteral("widgetcount"),
        QStringLiteral("display"),       QStringLiteral("name"),
        QStringLiteral("dialogs"),       QStringLiteral("nograb"),
        QStringLiteral("dograb"),        QStringLiteral("visual"),
        QStringLiteral("testability")};
    return options.contains(name);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The options first: --help and --version answer without a display.
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The array analysis of R2MEL in a window: a layout's runaway and collapse limits, its "
        "hottest cells, the map of their rises and each cell's current."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Displays version information."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("design"),
                                 QStringLiteral("a design saved from the window (.json)"),
                                 QStringLiteral("[DESIGN]"));
    // Qt's own options (-style fusion, -platform, -reverse) are QApplication's, which takes
    // them out of the arguments: the first reading lets them by, for --help and --version to
    // answer without a display, and the arguments are read again once QApplication has them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments)) {
        for (const QString& name : parser.unknownOptionNames()) {
            if (!IsQtOption(name)) {
                Say(parser.errorText());
                return io::kUsageError;
            }
        }
    }
    if (parser.isSet(help)) {
        const QCoreApplication named(argc, argv);  // the help's usage line names the program
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return io::kDone;
    }
    if (parser.isSet(version)) {
        std::puts(io::VersionText(kProgram, R2MEL_VERSION).c_str());
        return io::kDone;
    }
    ui::LeaveWithoutDisplay(kProgram);

    QApplication app(argc, argv);
    if (!parser.parse(QCoreApplication::arguments())) {
        Say(parser.errorText());
        return io::kUsageError;
    }
    if (parser.positionalArguments().size() > 1) {
        Say(QStringLiteral("give at most one design file"));
        return io::kUsageError;
    }
    ui::DisplayOpened();
    QCoreApplication::setApplicationVersion(QStringLiteral(R2MEL_VERSION));
    // The Wayland app id and the X11 class a dock matches to the installed desktop entry.
    QGuiApplication::setDesktopFileName(
        QString::fromLatin1(array_window::ArrayWindow::kDesktopFileName));
    array_window::ArrayWindow window;
    if (!parser.positionalArguments().isEmpty()) {
        window.openDesign(parser.positionalArguments().front());
    }
    window.show();
    const int status = QApplication::exec();
    // An analysis the user cancelled may still be running, and no one wants its result:
    // leave without waiting for it, as the thread pool's destructor would.
    if (array_window::ArrayWindow::analysisPool()->activeThreadCount() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
