// SPDX-License-Identifier: GPL-3.0-or-later
#include "array_window/chart_parts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace array_window {

namespace {

struct Loaded {
    const ChartParts* parts = nullptr;
    QString why;
};

// Where the package installs the module, from where it installs the program; and, for a
// program run where it was built, the build's own.
QString ModulePath() {
    const QString here = QCoreApplication::applicationDirPath();
    const QString built = QStringLiteral(R2MEL_CHARTS_BUILT);
    const QString build_tree = QDir::cleanPath(QStringLiteral(R2MEL_BUILD_TREE));
    if (QDir::cleanPath(here).startsWith(build_tree + u'/') && QFileInfo::exists(built)) {
        return built;
    }
    return QDir::cleanPath(here + QStringLiteral("/" R2MEL_CHARTS_FROM_PROGRAM));
}

Loaded Load() {
    const QString path = ModulePath();
    // Asked for a file that is not there, QLibrary tries other names and reports the last.
    if (!QFileInfo::exists(path)) {
        return {nullptr, QStringLiteral("%1 is not there (R2MEL's package installs it; a copy of "
                                        "r2mel-array elsewhere has none beside it)")
                             .arg(path)};
    }
    QLibrary module(path);
    if (!module.load()) return {nullptr, module.errorString()};
    using Entry = const ChartParts* (*)(int);
    const auto entry = reinterpret_cast<Entry>(module.resolve("r2mel_chart_parts"));
    if (entry == nullptr) {
        return {nullptr, QStringLiteral("%1 is not R2MEL's charts: it has no r2mel_chart_parts")
                             .arg(module.fileName())};
    }
    const ChartParts* parts = entry(ChartParts::kVersion);
    if (parts == nullptr) {
        return {nullptr, QStringLiteral("%1 is of another build of R2MEL").arg(module.fileName())};
    }
    return {parts, {}};  // the module stays loaded: QLibrary unloads only when asked
}

}  // namespace

const ChartParts* LoadChartParts(QString* why) {
    static const Loaded loaded = Load();
    if (loaded.parts == nullptr && why != nullptr) *why = loaded.why;
    return loaded.parts;
}

}  // namespace array_window
