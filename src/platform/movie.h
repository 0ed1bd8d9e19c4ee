#pragma once
// A movie file: Theora video in an Ogg file, decoded by libtheora. The files are small (the brand movies),
// so the whole file is read at open and its video packets kept; a movie's length is read from its last
// frame's position, so headless runs and the window agree on it.
//
//   Movie m;
//   if (!m.open(path)) log(m.error());
//   m.advanceTo(seconds);    // decodes up to the frame shown at that time
//   m.rgba();                // width() x height() pixels, top row first
//
// The file name says nothing: what opens is recognised by its contents.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cf {

class Movie {
  public:
    Movie();
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Reads the file and its video headers; false, with error() saying why, when it holds no Theora video.
    bool open(const std::filesystem::path& file);
    const std::string& error() const { return error_; }

    int width() const { return width_; }
    int height() const { return height_; }
    double framesPerSecond() const { return fps_; }
    // The end of the last frame, in seconds.
    double length() const { return length_; }

    // Decodes up to the frame shown at `seconds` from the start (the last one past the end). False when
    // nothing could be decoded.
    bool advanceTo(double seconds);
    // The last decoded frame, RGBA, top row first; empty before the first.
    const std::vector<uint8_t>& rgba() const { return rgba_; }
    // Frames decoded so far (a frame that repeats the one before counts).
    int64_t framesDecoded() const { return decoded_; }

  private:
    struct Decoder;
    void convert();

    std::unique_ptr<Decoder> dec_;
    std::string error_;
    int width_ = 0, height_ = 0;
    double fps_ = 0, length_ = 0;
    int64_t decoded_ = 0;
    size_t next_ = 0;  // the next video packet to decode
    std::vector<uint8_t> rgba_;
};

// A movie file's length in seconds, or a negative number with why in `error`.
double movieLength(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace cf
