// SPDX-License-Identifier: GPL-3.0-or-later
// Text in and out of the process as UTF-8 bytes on every system: the arguments, the standard
// streams and the names of files. system.cpp for POSIX, system_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace io {

// The program's arguments, argv[0] first, in UTF-8. On Windows they come from the UTF-16
// command line, so that a name or a text in any script arrives whole.
std::vector<std::string> Arguments(int argc, char** argv);
// Standard input and output pass bytes unchanged (on Windows: no CR LF, no Ctrl+Z as the
// end), and a console shows the messages' UTF-8 as such.
void SetUpStandardStreams();
// std::fopen of a file named in UTF-8.
std::FILE* OpenFile(const std::string& name, const char* mode);

// A regular file's bytes from its descriptor's position to its end, mapped read-only: read
// where they lie, without a copy through a buffer, and by many threads at once. Where the
// bytes are the same read either way, as for a file no one writes while it is read.
class MappedFile {
public:
    // Null for what is not a regular file with bytes past the position (a pipe, a terminal, an
    // empty file) or where the system maps none: that is read instead. Should the file be cut
    // short while it is mapped, the process prints `cut_short` (one line) and ends with
    // status 1, where it would otherwise die of a bus error on the missing bytes.
    static std::unique_ptr<MappedFile> Map(int fd, std::string cut_short);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {begin_, size_}; }
    // The memory of the bytes before `end` is given back; what is read there again comes
    // from the file anew.
    void Release(std::size_t end);
    // Whether the file is now shorter (< 0) or longer (> 0) than when it was mapped: cut
    // within its last page, its bytes there read as zeros, not as a fault.
    int SizeChanged() const;

private:
    MappedFile() = default;
    int fd_ = -1;           // the file's, not owned
    void* base_ = nullptr;  // the mapping, from the file's start
    std::size_t length_ = 0;
    const char* begin_ = nullptr;  // the descriptor's position in it
    std::size_t size_ = 0;
    std::size_t released_ = 0;  // of the mapping, from its start
};

}  // namespace io
