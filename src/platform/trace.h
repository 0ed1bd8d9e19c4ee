#pragma once
// The trace: one JSON object per line for what the game sends outward,
//   {"frame":N,"time":T,"kind":K,"name":S, ...fields of its own}
// Kinds: scene, analytics, ad, url, vibrate, sound, caption, movie, options, log. Services call traceEmit();
// with no trace open it costs a pointer test.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cf {

struct TraceRecord {
    uint64_t frame = 0;
    double time = 0;
    std::string kind;
    std::string name;
    nlohmann::json extra;  // object or null
    std::string line() const;
};

class Trace {
  public:
    // keepInMemory: the scenario runner reads records back; file: "" for none.
    Trace(const std::filesystem::path& file, bool keepInMemory);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool ok() const { return fileOk_; }
    void emit(std::string_view kind, std::string_view name, nlohmann::json extra = nullptr);
    // Records kept in memory, numbered in the order emitted: records()[k] is record firstKept() + k.
    const std::vector<TraceRecord>& records() const { return records_; }
    uint64_t firstKept() const { return dropped_; }
    uint64_t emitted() const { return dropped_ + records_.size(); }
    // Forgets the kept records numbered below `index`: whoever reads them back looks no further (a
    // scenario looks back to its last mark), so a long run's memory stays flat.
    void dropBefore(uint64_t index);

  private:
    std::FILE* file_ = nullptr;
    bool fileOk_ = true;
    bool keep_;
    bool inLog_ = false;
    std::vector<TraceRecord> records_;
    uint64_t dropped_ = 0;
};

// The open trace, if any (installed by the program; it also receives the diagnostic log).
Trace* currentTrace();
void traceEmit(std::string_view kind, std::string_view name, nlohmann::json extra = nullptr);

}  // namespace cf
