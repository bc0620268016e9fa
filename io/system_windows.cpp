// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' own text is UTF-16; the C library's narrow side is the ANSI code page, which loses
// whatever it cannot spell. Everything goes through the wide calls and is converted here.
#include <windows.h>
// After windows.h, which these need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdlib>

#include "io/system.h"

namespace io {

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

std::wstring Wide(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

UINT g_console_output_page = 0;

void RestoreConsole() { SetConsoleOutputCP(g_console_output_page); }

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return out;
}

void SetUpStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The console as the user had it once the program ends.
    g_console_output_page = GetConsoleOutputCP();
    if (g_console_output_page != 0 && g_console_output_page != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(&RestoreConsole);
    }
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return _wfopen(Wide(name).c_str(), Wide(mode).c_str());
}

// The input is read through its descriptor here, as from a pipe.
std::unique_ptr<MappedFile> MappedFile::Map(int, std::string) { return nullptr; }

MappedFile::~MappedFile() = default;

void MappedFile::Release(std::size_t) {}

int MappedFile::SizeChanged() const { return 0; }

}  // namespace io
