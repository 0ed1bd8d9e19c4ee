/*
 * Gives the desktop layer's texts by id: the id indexes a fixed table of Chinese strings, and the
 * string found there is the key looked up in the language in use.
 */
#include "platform/desktop/texts.h"

#include "platform/language.h"

namespace cf::desktop {

namespace {

// Designated by position: keep the order of TextId.
constexpr TextTable kChinese = {
    "横幅广告（模拟）",
    "大横幅广告（模拟）",
    "广告 {}",
    "广告（模拟）",
    "一则插页广告。",
    "关闭",
    "奖励视频（模拟）",
    "{} 秒后可领取奖励",
    "跳过（无奖励）",
    "视频已看完。",
    "领取奖励",
    "退出游戏？",
    "退出",
    "留下",
    "按键设置有误，已改用默认按键：{}",
};

static_assert(kChinese.back().size() > 0, "every text of the table is given");

}  // namespace

const TextTable& textTable() {
    return kChinese;
}

std::string_view text(TextId id) {
    return texts().entry(kChinese[size_t(id)]);
}

}  // namespace cf::desktop
