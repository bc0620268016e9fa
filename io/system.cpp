// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX passes bytes: the arguments, the streams and the names are UTF-8 as they stand.
#include "io/system.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace io {

namespace {

// The one mapping a bus error may be about, and what to say then. The text is kept for the
// process's life, as a handler may still read it.
std::atomic<const char*> g_mapped_begin = nullptr;
std::atomic<std::size_t> g_mapped_length = 0;
std::atomic<const std::string*> g_cut_short = nullptr;

std::atomic<bool> g_said = false;

void OnBusError(int, siginfo_t* info, void*) {
    const char* begin = g_mapped_begin.load();
    const auto* at = static_cast<const char*>(info->si_addr);
    const std::string* text = g_cut_short.load();
    if (info->si_code <= 0 || begin == nullptr || text == nullptr || at < begin ||
        at >= begin + g_mapped_length.load()) {
        // Sent by someone, or not the input's: the signal as the system acts on it.
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);
        return;
    }
    // Said once, by the first thread to fault; the others wait for the end.
    if (!g_said.exchange(true)) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text->data(), text->size());
        ::_exit(1);
    }
    for (;;) ::pause();
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void SetUpStandardStreams() {}

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

std::unique_ptr<MappedFile> MappedFile::Map(int fd, std::string cut_short) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0 || position >= status.st_size) return nullptr;
    const auto length = static_cast<std::size_t>(status.st_size);
    // Where the address space is limited, a large mapping would leave too little of it for
    // the rest of the run: such a file is read.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        length > limit.rlim_cur / 8) {
        return nullptr;
    }
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) return nullptr;
    ::madvise(base, length, MADV_SEQUENTIAL);
    std::unique_ptr<MappedFile> mapped(new MappedFile);
    mapped->fd_ = fd;
    mapped->base_ = base;
    mapped->length_ = length;
    mapped->begin_ = static_cast<const char*>(base) + position;
    mapped->size_ = length - static_cast<std::size_t>(position);

    static const std::string* kept = nullptr;
    delete kept;  // no mapping is left that a handler could be about
    kept = new std::string(std::move(cut_short) + "\n");
    g_cut_short = kept;
    g_mapped_length = length;
    g_mapped_begin = static_cast<const char*>(base);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
    return mapped;
}

MappedFile::~MappedFile() {
    if (g_mapped_begin.load() == base_) g_mapped_begin = nullptr;
    ::munmap(base_, length_);
}

int MappedFile::SizeChanged() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return 0;
    const auto now = static_cast<std::size_t>(status.st_size);
    return now < length_ ? -1 : now > length_ ? 1 : 0;
}

void MappedFile::Release(std::size_t end) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t to =
        (static_cast<std::size_t>(begin_ - static_cast<const char*>(base_)) + end) / page * page;
    if (to <= released_) return;
    ::madvise(static_cast<char*>(base_) + released_, to - released_, MADV_DONTNEED);
    released_ = to;
}

}  // namespace io
