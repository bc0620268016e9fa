// SPDX-License-Identifier: GPL-3.0-or-later
// A file written whole, or why not, in the words the pictures' writers use.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace plot {

// The whole of `bytes` into the file, or why not ("cannot write "x.png": reason"), the name
// quoted as runtime::QuotedText does (`isolated` for a window's text).
std::optional<QString> WriteFile(const QString& path, const QByteArray& bytes,
                                 bool isolated = false);

}  // namespace plot
