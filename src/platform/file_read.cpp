/*
 * Loads a whole regular file into a string under a size limit, and explains in words why a path
 * cannot be used. readBoundedFile opens first and then inspects the open descriptor, so the type
 * and size it checks belong to the very file it reads, even if the path is replaced meanwhile.
 * whyNotAFile asks about the path alone and opens nothing.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cf {

namespace {
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        // A failed open leaves -1 here, which must not reach close.
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string sizeText(size_t bytes) {
    // Whole megabytes, rounded down: 64 << 20 reads "64 MB", while 1000 reads "1000 bytes".
    return bytes >= (size_t(1) << 20) ? fmt::format("{} MB", bytes >> 20) : fmt::format("{} bytes", bytes);
}
}  // namespace

std::string whyNotAFile(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
        return errno == ENOENT || errno == ENOTDIR ? std::string("does not exist")
                                                   : fmt::format("cannot be read: {}", std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file (a device, pipe or socket)";
    return {};
}

bool readBoundedFile(const std::filesystem::path& file, size_t maxBytes, std::string& out, std::string& why) {
    // Non-blocking, so that opening a pipe with no writer does not hang; regular files ignore the flag.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        why = errno == ENOENT ? std::string("the file does not exist")
                              : fmt::format("cannot read the file: {}", std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        why = fmt::format("cannot read the file: {}", std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "is a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file (a device, pipe or socket)";
        return false;
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one. A file
    // of exactly maxBytes passes.
    if (st.st_size < 0 || size_t(st.st_size) > maxBytes) {
        why = fmt::format("is larger than {}, the most a data file may hold", sizeText(maxBytes));
        return false;
    }
    // The caller's string is untouched until the checks above have passed; a failure further down
    // can leave part of the file in it.
    out.clear();
    out.reserve(size_t(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so the same read is tried
            // again.
            if (errno == EINTR) continue;
            why = fmt::format("cannot read the file: {}", std::strerror(errno));
            return false;
        }
        // A file still growing while it is read is bounded too.
        if (out.size() + size_t(n) > maxBytes) {
            why = fmt::format("is larger than {}, the most a data file may hold", sizeText(maxBytes));
            return false;
        }
        out.append(buffer, size_t(n));
    }
    return true;
}

}  // namespace cf
