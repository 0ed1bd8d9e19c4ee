// The movie reader on the shipped brand movies: their size, length and colours, and files that are not
// movies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/movie.h"

using namespace cf;

namespace {

const std::filesystem::path kMovies = CINDER_SOURCE_DIR "/content/movies";

std::array<int, 3> pixel(const Movie& m, int x, int y) {
    const size_t at = (size_t(y) * size_t(m.width()) + size_t(x)) * 4;
    return {m.rgba()[at], m.rgba()[at + 1], m.rgba()[at + 2]};
}

}  // namespace

TEST(Movie, ABrandMovieDecodesToItsColoursAndLastsItsFrames) {
    Movie m;
    ASSERT_TRUE(m.open(kMovies / "Brix.mp4")) << m.error();
    EXPECT_EQ(m.width(), 256);
    EXPECT_EQ(m.height(), 144);
    EXPECT_DOUBLE_EQ(m.framesPerSecond(), 24.0);
    EXPECT_DOUBLE_EQ(m.length(), 36 / 24.0);  // tools/moviegen.py: 36 frames at 24 per second
    EXPECT_TRUE(m.rgba().empty());
    ASSERT_TRUE(m.advanceTo(0));
    EXPECT_EQ(m.framesDecoded(), 1);
    // The brand's background around the emblem, and the emblem's ring left of the middle.
    const auto bg = pixel(m, 8, 8);
    EXPECT_NEAR(bg[0], 150, 6);
    EXPECT_NEAR(bg[1], 40, 6);
    EXPECT_NEAR(bg[2], 30, 6);
    m.advanceTo(1.0);
    EXPECT_EQ(m.framesDecoded(), 25);
    const auto ring = pixel(m, 128 - 30, 62);
    EXPECT_NEAR(ring[0], 250, 8);
    EXPECT_NEAR(ring[1], 230, 8);
    m.advanceTo(100);  // past the end: the last frame stays
    EXPECT_EQ(m.framesDecoded(), 36);
    EXPECT_DOUBLE_EQ(movieLength(kMovies / "Brix.mp4"), m.length());
}

TEST(Movie, AFileThatIsNoMovieIsRefusedWithTheReason) {
    const auto dir = std::filesystem::temp_directory_path() / ("cf_movie_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "text.mp4") << "not a movie at all";
    {
        // A cut-off movie: the headers are there, the frames are not all.
        std::ifstream in(kMovies / "Orlo.mp4", std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::ofstream(dir / "cut.mp4", std::ios::binary) << bytes.substr(0, 4096);
    }
    for (const char* name : {"text.mp4", "missing.mp4"}) {
        SCOPED_TRACE(name);
        Movie m;
        EXPECT_FALSE(m.open(dir / name));
        EXPECT_NE(m.error().find(name), std::string::npos);
        EXPECT_FALSE(m.advanceTo(0));
        std::string why;
        EXPECT_LT(movieLength(dir / name, &why), 0);
        EXPECT_FALSE(why.empty());
    }
    Movie cut;
    if (cut.open(dir / "cut.mp4")) {
        EXPECT_LT(cut.length(), 1.5);  // as long as the frames that are there
        cut.advanceTo(10);
    }
    std::filesystem::remove_all(dir);
}
