// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/files.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/errors.h"

namespace plot {

std::optional<QString> WriteFile(const QString& path, const QByteArray& bytes, bool isolated) {
    const auto why = [&] {
        return QStringLiteral("cannot write %1: %2")
            .arg(QString::fromStdString(
                     runtime::QuotedText(QFile::encodeName(path).toStdString(), isolated)),
                 QString::fromLocal8Bit(std::strerror(errno)));
    };
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) return why();
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()),
                                     file) == static_cast<std::size_t>(bytes.size()) &&
                         std::fflush(file) == 0;
    const int saved = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) errno = saved;
    if (!written || !closed) return why();
    return std::nullopt;
}

}  // namespace plot
