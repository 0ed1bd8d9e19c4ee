#pragma once
// The program's own output streams: whatever is written reaches the file descriptor in whole lines, one
// write each, so that the bot's report and the log sent to one file never cut into each other mid-line.
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <streambuf>
#include <string>

namespace cf {

class LineBuf : public std::streambuf {
  public:
    explicit LineBuf(int fd) : fd_(fd) {}
    ~LineBuf() override { writeOut(pending_.size()); }

  protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        pending_ += char(c);
        if (c == '\n') writeOut(pending_.size());
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, size_t(n));
        const size_t nl = pending_.rfind('\n');
        if (nl != std::string::npos) writeOut(nl + 1);
        return n;
    }
    // A flush writes only whole lines: the rest waits for its end (or for the stream to close).
    int sync() override { return 0; }

  private:
    void writeOut(size_t n) {
        size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd_, pending_.data() + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;  // a closed or full output: what cannot be written is dropped, not retried
            done += size_t(w);
        }
        pending_.erase(0, n);
    }
    int fd_;
    std::string pending_;
};

class LineOut : public std::ostream {
  public:
    explicit LineOut(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }

  private:
    LineBuf buf_;
};

}  // namespace cf
