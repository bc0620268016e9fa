// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the r2mel-plot tests.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <cstdio>

// What `read` makes of a CSV's text, read from memory as from a file.
template <typename Reader>
inline auto ReadText(const QByteArray& csv, Reader read) {
    QByteArray copy = csv;
    std::FILE* in = fmemopen(copy.data(), static_cast<std::size_t>(copy.size()), "rb");
    struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{in};
    return read(in);
}

// A shell command of the programs themselves, as it ended.
struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

inline Ran RunShell(const QString& command) {
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// r2mel-cli with `arguments`, shell words.
inline Ran RunCli(const QString& arguments) {
    return RunShell(QStringLiteral("'%1' %2").arg(QStringLiteral(R2MEL_CLI), arguments));
}
