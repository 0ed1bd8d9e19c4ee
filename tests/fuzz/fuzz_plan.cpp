// The bot's --plan: a list becomes a bounded plan, or a short reason.
#include "app/bot/road.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cf::fuzz::quietLog();
    std::vector<cf::bot::PlanEntry> plan;
    std::string error;
    const bool ok =
        cf::bot::parsePlan(std::string_view(reinterpret_cast<const char*>(data), size), plan, error);
    if (ok && plan.empty()) cf::fuzz::broken("an accepted plan with no entry");
    // Unlike the check above, this one and the range check below also run after a refusal, so
    // whatever entries parsePlan leaves in the plan then must keep the same limits.
    if (plan.size() > cf::bot::kMaxPlanEntries) cf::fuzz::broken("a plan past its bound");
    if (!ok && (error.empty() || error.size() > 1000)) cf::fuzz::broken("a refusal without a short reason");
    // Both ends are allowed: 1 and 1000 pass, 0 and 1001 abort.
    for (const auto& e : plan)
        if (e.number < 1 || e.number > 1000) cf::fuzz::broken("an entry's number out of range");
    return 0;
}
