// The saved store: the input is a program of operations (set, delete, commit, full sync, reopen, scribble
// on the file). After every reopen each key reads back what the game last set, unless the file was
// scribbled on, in which case the store must simply open (moving a damaged file aside) and serve values.
//
// An input that starts as a store file does ("SQLite format 3" and a zero) is a whole foreign file
// instead, optionally followed by "\n--wal--\n" and a log beside it: the store opens it (or moves it
// aside), serves what it reads, and whatever it then saves reads back after a reopen.
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <variant>

#include "fuzz_common.h"
#include "platform/prefs.h"

namespace {

using Value = std::variant<int, float, std::string>;
// The empty key, the non-ASCII one and the one ending in a control byte are there to try names
// that plain identifiers would not.
constexpr const char* kKeys[] = {"coins", "level", "name", "gamma", "", "Weapon_1", "ÿ", "k\x01"};

// Reads the input front to back. Past the end byte() gives zeros instead of failing, so an
// operation cut short still runs with zero arguments.
class Bytes {
  public:
    Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool more() const { return at_ < n_; }
    uint8_t byte() { return at_ < n_ ? d_[at_++] : 0; }
    // Big-endian: the bytes 00 00 01 02 give 258.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        return w;
    }

  private:
    const uint8_t* d_;
    size_t n_;
    size_t at_ = 0;
};

// Each getter gets a default that differs from the expected value, so a getter that falls back to
// its default fails the comparison. Floats are compared by their bits, because a NaN does not
// equal itself and -0.0 equals 0.0.
bool same(const Value& a, const cf::PrefsStore& store, const std::string& key) {
    if (const int* i = std::get_if<int>(&a)) return store.hasKey(key) && store.getInt(key, ~*i) == *i;
    if (const float* f = std::get_if<float>(&a)) {
        const float def = std::bit_cast<float>(~std::bit_cast<uint32_t>(*f));
        return std::bit_cast<uint32_t>(store.getFloat(key, def)) == std::bit_cast<uint32_t>(*f);
    }
    const std::string& s = std::get<std::string>(a);
    return store.hasKey(key) && store.getString(key, s + "x") == s;
}

void foreignFile(std::string_view input, const std::filesystem::path& file) {
    constexpr std::string_view kWal = "\n--wal--\n";
    const size_t cut = input.find(kWal);
    std::filesystem::create_directories(file.parent_path());
    cf::fuzz::writeFile(file, input.substr(0, cut));
    if (cut != std::string_view::npos) {
        std::filesystem::path wal = file;
        wal += "-wal";
        cf::fuzz::writeFile(wal, input.substr(cut + kWal.size()));
    }
    std::map<std::string, Value> seen;
    bool saved = false;
    {
        cf::PrefsStore store(file);
        for (const char* k : kKeys) {
            if (!store.hasKey(k)) continue;
            if (store.getInt(k, 1) == store.getInt(k, 2))
                seen[k] = store.getInt(k);
            else if (std::bit_cast<uint32_t>(store.getFloat(k, 1.0f)) ==
                     std::bit_cast<uint32_t>(store.getFloat(k, 2.0f)))
                seen[k] = store.getFloat(k);
            else
                seen[k] = store.getString(k);
        }
        store.setInt("fuzz-probe", 12345);
        seen["fuzz-probe"] = 12345;
        store.commit();
        store.syncFully();
        saved = store.persistent();
    }
    if (!saved) return;  // said in the log; nothing to read back
    cf::PrefsStore again(file);
    for (const auto& [k, v] : seen)
        if (!same(v, again, k))
            cf::fuzz::broken("a foreign file's values or the probe did not survive a reopen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    const auto dir = cf::fuzz::scratchDir() / "prefs";
    std::filesystem::remove_all(dir);
    const auto file = dir / cf::kPrefsFileName;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() >= 16 && input.substr(0, 16) == std::string_view("SQLite format 3\0", 16)) {
        foreignFile(input, file);
        return 0;
    }
    std::map<std::string, Value> model;
    auto store = std::make_unique<cf::PrefsStore>(file);
    Bytes in(data, size);
    for (int steps = 0; in.more() && steps < 200; ++steps) {
        const uint8_t op = in.byte();
        const std::string key = kKeys[in.byte() % std::size(kKeys)];
        switch (op % 8) {
            case 0: {
                const int v = int(in.word());
                store->setInt(key, v);
                model[key] = v;
                break;
            }
            case 1: {
                const float v = std::bit_cast<float>(in.word());
                store->setFloat(key, v);
                model[key] = v;
                break;
            }
            case 2: {
                std::string v(in.byte() % 64, '\0');
                for (char& ch : v) ch = char(in.byte());
                store->setString(key, v);
                model[key] = v;
                break;
            }
            case 3:
                store->deleteKey(key);
                model.erase(key);
                break;
            case 4:
                store->commit();
                break;
            case 5:
                store->syncFully();
                break;
            case 6:
                store.reset();
                store = std::make_unique<cf::PrefsStore>(file);
                for (const char* k : kKeys) {
                    auto it = model.find(k);
                    if (it == model.end() ? store->hasKey(k) : !same(it->second, *store, k))
                        cf::fuzz::broken("a reopened store does not hold what was set");
                }
                break;
            case 7: {
                // Scribble on the closed file, then take whatever the store makes of it as the truth.
                store.reset();
                std::error_code ec;
                const auto length = std::filesystem::file_size(file, ec);
                if (!ec && length > 0) {
                    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
                    f.seekp(std::streamoff(in.word() % length));
                    const char junk[4] = {char(in.byte()), char(in.byte()), char(in.byte()), char(in.byte())};
                    f.write(junk, 4);
                }
                store = std::make_unique<cf::PrefsStore>(file);
                model.clear();
                for (const char* k : kKeys) {
                    if (!store->hasKey(k)) continue;
                    // Only the kind matters for the model: probe with two defaults.
                    if (store->getInt(k, 1) == store->getInt(k, 2)) {
                        model[k] = store->getInt(k);
                    } else if (std::bit_cast<uint32_t>(store->getFloat(k, 1.0f)) ==
                               std::bit_cast<uint32_t>(store->getFloat(k, 2.0f))) {
                        model[k] = store->getFloat(k);
                    } else {
                        model[k] = store->getString(k);
                    }
                }
                break;
            }
        }
    }
    return 0;
}
