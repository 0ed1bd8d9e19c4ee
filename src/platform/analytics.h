#pragma once
// The analytics service and the game's naming rule. Every call becomes one event without parameters:
//   design event  "Unlocked LevNo 3"                 -> "Unlocked_LevNo_3"      (each space becomes "_")
//   level event   levelStarted("CompaignMode", "3")   -> "level_started_CompaignMode_3"
//                 levelCompleted("Compaign_Mode_", "3") -> "level_completed_Compaign_Mode__3"
// (the mode label's spaces become "_"; the level text is sent as given).
//
// Each send traces kind "analytics" with the sent name, writes "Analytics: <name>" to the diagnostic log
// and appends {"frame":F,"time":T,"event":name} to analytics.jsonl in the save directory, so a player or
// tester can read what was sent. The file is appended to across runs; if it cannot be written, that is
// logged once and events are still traced and logged.
//
// Game code calls analytics(): the installed service, or, with none installed, a stand-in that applies the
// same rule, traces and logs, and writes no file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace cf {

class Analytics : public System {
  public:
    static constexpr std::string_view kFileName = "analytics.jsonl";

    // An empty saveDir keeps no file.
    explicit Analytics(std::filesystem::path saveDir);
    ~Analytics() override;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Each returns the name it sent.
    std::string designEvent(std::string_view name);
    std::string levelStarted(std::string_view modeLabel, std::string_view levelText);
    std::string levelCompleted(std::string_view modeLabel, std::string_view levelText);
    std::string levelFailed(std::string_view modeLabel, std::string_view levelText);

    // The naming rule on its own.
    static std::string designEventName(std::string_view name);
    static std::string levelEventName(std::string_view prefix, std::string_view modeLabel,
                                      std::string_view levelText);

    const std::filesystem::path& file() const { return file_; }
    bool writing() const { return out_ != nullptr; }

    void onQuit() override;

  private:
    struct StandIn {};
    explicit Analytics(StandIn);
    friend Analytics& analytics();

    std::string send(std::string name);
    void fileFailed(const std::string& why);

    std::filesystem::path file_;
    std::FILE* out_ = nullptr;
    bool installed_ = false;
};

Analytics& analytics();

}  // namespace cf
