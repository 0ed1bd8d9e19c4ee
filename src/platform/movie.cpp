/*
 * Turns an Ogg Theora file into RGBA pixels. open() splits the file's bytes into pages and
 * packets, feeds the header packets to libtheora and keeps copies of the data packets; advanceTo()
 * then decodes those packets in order, and convert() writes the newest picture into rgba_.
 * Decoding only moves forward: an earlier time leaves the present frame up, and only another
 * open() starts again. dec_ is set at the very end of open(), so after a failed open advanceTo()
 * returns false.
 */
#include "platform/movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

namespace cf {

namespace {

// A file of exactly this size still passes. The limit also keeps the casts to long below in range
// where long has 32 bits.
constexpr size_t kMaxMovieBytes = 64u << 20;  // a brand movie is a few hundred kilobytes

// An owned copy of one Ogg packet. The bytes libogg hands out belong to its stream state, which is
// cleared before decoding begins.
struct Packet {
    std::vector<unsigned char> bytes;
    ogg_int64_t granulepos = -1;
    ogg_int64_t packetno = 0;
    bool bos = false, eos = false;

    // The result borrows bytes, so it is good only while this Packet lives and its bytes stay
    // unchanged.
    ogg_packet view() {
        ogg_packet p{};
        p.packet = bytes.data();
        p.bytes = long(bytes.size());
        p.b_o_s = bos;
        p.e_o_s = eos;
        p.granulepos = granulepos;
        p.packetno = packetno;
        return p;
    }
};

// The conversion can leave the byte range: luma 235 with Cr 240 gives a red of about 434, stored
// as 255, and luma 16 with Cb 16 gives a blue of about -226, stored as 0.
uint8_t clampByte(float v) {
    return uint8_t(std::clamp(std::lround(v), 0l, 255l));
}

}  // namespace

struct Movie::Decoder {
    th_info info{};
    th_comment comment{};
    th_dec_ctx* ctx = nullptr;
    std::vector<Packet> video;  // the data packets of the Theora stream, in order

    Decoder() {
        th_info_init(&info);
        th_comment_init(&comment);
    }
    // ctx is null when open() gave up before allocating the decoder; info and comment are
    // initialised by the constructor, so they are cleared in either case.
    ~Decoder() {
        if (ctx) th_decode_free(ctx);
        th_comment_clear(&comment);
        th_info_clear(&info);
    }
};

Movie::Movie() = default;
// Defined here, where Decoder is complete, because unique_ptr needs the full type to delete it.
Movie::~Movie() = default;

bool Movie::open(const std::filesystem::path& file) {
    dec_.reset();
    error_.clear();
    rgba_.clear();
    decoded_ = 0;
    next_ = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error_ = fmt::format("{}: cannot be read", file.string());
        return false;
    }
    std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (data.size() > kMaxMovieBytes) {
        error_ = fmt::format("{}: larger than {} bytes", file.string(), kMaxMovieBytes);
        return false;
    }

    auto d = std::make_unique<Decoder>();
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(data.size()));
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    ogg_sync_wrote(&sync, long(data.size()));

    // Every logical stream is tried until one says it is Theora; the others (sound) are skipped.
    struct Stream {
        // Plain C state without a destructor: when the vector grows, the pointers inside are
        // copied and nothing is freed. Each state is cleared once, after the page loop.
        ogg_stream_state state;
        bool theora = true;  // until its first packet says otherwise
    };
    std::vector<std::pair<int, Stream>> streams;
    int theoraSerial = -1;
    int headers = 0;
    th_setup_info* setup = nullptr;
    ogg_int64_t lastGranule = -1;
    bool broken = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1 && !broken) {
        const int serial = ogg_page_serialno(&page);
        auto it = std::find_if(streams.begin(), streams.end(), [&](auto& s) { return s.first == serial; });
        if (it == streams.end()) {
            if (!ogg_page_bos(&page)) continue;  // a stream that began before the file did
            streams.emplace_back(serial, Stream{});
            ogg_stream_init(&streams.back().second.state, serial);
            it = std::prev(streams.end());
        }
        // Taken only after a possible emplace_back, which could move the elements and leave an
        // earlier reference dangling.
        Stream& s = it->second;
        if (!s.theora) continue;
        ogg_stream_pagein(&s.state, &page);
        ogg_packet op;
        while (ogg_stream_packetout(&s.state, &op) == 1) {
            // Until a stream is recognised, packets of every candidate stream are offered as
            // headers; after that only the chosen stream's are, until three have been accepted.
            if (theoraSerial == -1 || (theoraSerial == serial && headers < 3)) {
                const int r = th_decode_headerin(&d->info, &d->comment, &setup, &op);
                if (r > 0) {
                    theoraSerial = serial;
                    ++headers;
                    continue;
                }
                if (theoraSerial != serial) {
                    s.theora = false;
                    break;
                }
                if (r < 0) {
                    broken = true;
                    break;
                }
                // r == 0: the first data packet, which belongs with the rest.
            }
            if (serial != theoraSerial) continue;
            Packet p;
            p.bytes.assign(op.packet, op.packet + op.bytes);
            p.granulepos = op.granulepos;
            p.packetno = op.packetno;
            p.bos = op.b_o_s != 0;
            p.eos = op.e_o_s != 0;
            // Ogg marks packets without a known position with -1, so the last real position is
            // kept for the length.
            if (op.granulepos >= 0) lastGranule = op.granulepos;
            d->video.push_back(std::move(p));
        }
    }
    for (auto& [serial, s] : streams) ogg_stream_clear(&s.state);
    ogg_sync_clear(&sync);

    if (theoraSerial == -1 || headers < 3 || broken) {
        if (setup) th_setup_free(setup);
        error_ = fmt::format("{}: {}", file.string(),
                             theoraSerial == -1 ? "no Theora video in it" : "its Theora headers are damaged");
        return false;
    }
    // The setup data is needed only to create the context, so it is freed before the check below
    // and both outcomes release it.
    d->ctx = th_decode_alloc(&d->info, setup);
    th_setup_free(setup);
    // A zero denominator would break the division for fps_, and a zero rate or picture size would
    // leave nothing to time or show.
    if (!d->ctx || d->info.fps_numerator == 0 || d->info.fps_denominator == 0 || d->info.pic_width == 0 ||
        d->info.pic_height == 0) {
        error_ = fmt::format("{}: its Theora headers are not usable", file.string());
        return false;
    }
    width_ = int(d->info.pic_width);
    height_ = int(d->info.pic_height);
    fps_ = double(d->info.fps_numerator) / double(d->info.fps_denominator);
    // th_granule_time gives the end of the frame, so a movie of n frames lasts n / fps.
    length_ = lastGranule >= 0 ? std::max(0.0, th_granule_time(d->ctx, lastGranule)) : 0.0;
    dec_ = std::move(d);
    return true;
}

bool Movie::advanceTo(double seconds) {
    if (!dec_) return false;
    // The frame shown at a time is the one whose span contains it, and counting starts at one: at
    // 25 frames per second, 0.1 s gives floor(2.5) + 1 = 3 frames. Negative times still ask for
    // the first.
    const int64_t wanted = std::max<int64_t>(1, int64_t(std::floor(seconds * fps_)) + 1);
    bool fresh = false;
    while (decoded_ < wanted && next_ < dec_->video.size()) {
        ogg_packet op = dec_->video[next_++].view();
        ogg_int64_t granule = 0;
        const int r = th_decode_packetin(dec_->ctx, &op, &granule);
        if (r == 0) {
            ++decoded_;
            fresh = true;
        } else if (r == TH_DUPFRAME) {
            // A repeated frame takes up its time but leaves the picture as it was, so it needs no
            // conversion.
            ++decoded_;
        }
        // A damaged packet is skipped: the frame before stays up.
    }
    // Converted once after catching up, so skipped frames cost decoding only.
    if (fresh) convert();
    return !rgba_.empty();
}

void Movie::convert() {
    th_ycbcr_buffer planes;
    if (th_decode_ycbcr_out(dec_->ctx, planes) != 0) return;
    const th_info& info = dec_->info;
    // Chroma planes are the luma plane's size divided by these shifts (4:2:0, 4:2:2 or 4:4:4).
    const int xs = info.pixel_fmt == TH_PF_444 ? 0 : 1;
    const int ys = info.pixel_fmt == TH_PF_420 ? 1 : 0;
    rgba_.resize(size_t(width_) * size_t(height_) * 4);
    for (int row = 0; row < height_; ++row) {
        // The picture is a window inside the larger coded frame. The offset is added before the
        // chroma shift: with pic_y 8, row 3 reads luma row 11 and, in 4:2:0, chroma row 5.
        const int y = int(info.pic_y) + row;
        const unsigned char* luma = planes[0].data + ptrdiff_t(y) * planes[0].stride;
        const unsigned char* cb = planes[1].data + ptrdiff_t(y >> ys) * planes[1].stride;
        const unsigned char* cr = planes[2].data + ptrdiff_t(y >> ys) * planes[2].stride;
        uint8_t* out = rgba_.data() + size_t(row) * size_t(width_) * 4;
        for (int col = 0; col < width_; ++col) {
            const int x = int(info.pic_x) + col;
            // Theora's Y'CbCr has the reference ranges of BT.601 (luma 16 to 235, chroma 16 to 240).
            const float l = 1.164f * (float(luma[x]) - 16.0f);
            const float u = float(cb[x >> xs]) - 128.0f;
            const float v = float(cr[x >> xs]) - 128.0f;
            out[0] = clampByte(l + 1.596f * v);
            out[1] = clampByte(l - 0.392f * u - 0.813f * v);
            out[2] = clampByte(l + 2.017f * u);
            out[3] = 255;
            out += 4;
        }
    }
}

// error is written only on failure. A length of 0 is a success: the file opened, but no usable
// frame position was found.
double movieLength(const std::filesystem::path& file, std::string* error) {
    Movie m;
    if (!m.open(file)) {
        if (error) *error = m.error();
        return -1;
    }
    return m.length();
}

}  // namespace cf
