// The headless layout the window, the bot, the scenario runner and the check share: rectangles at a screen
// size from the canvas's reference resolution, the drawing order, what a press takes, whether an element
// is seen, and how texts break into lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/trace.h"
#include "platform/ui.h"

using namespace cf;

namespace {

struct LayoutFixture : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    Entity& canvas = engine.createEntity("Canvas");

    void SetUp() override {
        setLogToStderr(false);
        canvas.add<Canvas>();
    }
    void TearDown() override { setLogToStderr(true); }

    Entity& element(const std::string& name, Entity& parent, glm::vec2 pos, glm::vec2 size, float alpha = 1) {
        Entity& e = engine.createEntity(name, &parent);
        auto& t = e.add<UITransform>();
        t.anchoredPosition = pos;
        t.size = size;
        e.add<Image>().color.a = alpha;
        return e;
    }
    std::string why(const Entity& e, glm::vec2 screen = {1280, 720}) {
        std::string reason;
        return Layout::ofEngine(engine, screen).visible(e, &reason) ? "visible" : reason;
    }
};

// Every character is 10 pixels wide at any size; lines are 12 tall and 14 apart.
class FixedMeasure : public TextMeasure {
  public:
    float width(std::string_view line, int) override {
        float n = 0;
        for (unsigned char c : line) n += (c & 0xC0) != 0x80 ? 10.0f : 0.0f;
        return n;
    }
    float lineHeight(int) override { return 12; }
    float lineSkip(int) override { return 14; }
};

TEST_F(LayoutFixture, RectanglesScaleWithTheSmallerRatioAndFollowAnchorsAndPivots) {
    Entity& dialog = element("Dialog", canvas, {100, 50}, {400, 200});
    Entity& corner = element("Corner", dialog, {0, 0}, {40, 20});
    auto& t = *corner.get<UITransform>();
    t.anchor = {1, 1};
    t.pivot = {1, 1};
    engine.spawn(canvas);
    // Half the reference height, a wider screen: everything halves and stays centred.
    const Layout l = Layout::ofEngine(engine, {1000, 360});
    const LaidOut* d = l.find(dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rect.min, glm::vec2(500 + 50 - 100, 180 + 25 - 50));
    EXPECT_EQ(d->rect.max, glm::vec2(500 + 50 + 100, 180 + 25 + 50));
    const LaidOut* c = l.find(corner);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->rect.max, d->rect.max);
    EXPECT_EQ(c->rect.min, d->rect.max - glm::vec2(20, 10));
    EXPECT_EQ(l.hit(c->rect.centre()), c) << "the later drawn takes the press";
    EXPECT_EQ(l.hit(d->rect.min + glm::vec2(1)), d);
}

TEST_F(LayoutFixture, VisibleMeansDrawnOnScreenNotTransparentAndNotCoveredAtItsCentre) {
    Entity& dialog = element("Dialog", canvas, {0, 0}, {400, 200});
    Entity& label = engine.createEntity("Label", &dialog);
    label.add<Text>().text = "暂停";
    element("Inside", dialog, {0, 0}, {100, 50});  // its own contents never hide it
    Entity& faint = element("Faint", canvas, {0, 0}, {800, 600}, 0.4f);
    Entity& off = element("Off", canvas, {700, 0}, {100, 100});
    Entity& clear = element("Clear", canvas, {-400, 200}, {50, 50}, 0);
    Entity& closed = element("Closed", canvas, {-400, -200}, {50, 50});
    closed.setActive(false);
    engine.spawn(canvas);
    EXPECT_EQ(why(dialog), "visible") << "a later picture at alpha 0.4 does not hide it";
    EXPECT_EQ(why(faint), "visible");
    EXPECT_NE(why(off).find("leaves the 1280x720 screen"), std::string::npos) << why(off);
    EXPECT_EQ(why(clear), "fully transparent");
    EXPECT_NE(why(closed).find("not drawn"), std::string::npos);

    // A full-screen picture drawn after it hides it once it passes one half.
    Entity& fade = engine.createEntity("Fade", &canvas);
    Image& black = fade.add<Image>();
    black.color = {0, 0, 0, 0.6f};
    EXPECT_EQ(why(dialog), "covered at its centre by /Canvas/Fade (alpha 0.60)");
    black.color.a = 0.5f;
    EXPECT_EQ(why(dialog), "visible");
    fade.setActive(false);
    EXPECT_EQ(why(dialog), "visible");
    // A camera-mode canvas is drawn before every overlay, whatever the scene order.
    Entity& world = engine.createEntity("World");
    Entity& cam = engine.createEntity("Camera", &world);
    world.add<Canvas>().setRenderMode(Canvas::RenderMode::Camera, 5);
    world.get<Canvas>()->camera = EntityRef(&cam);
    element("Board", world, {0, 0}, {1280, 720});
    engine.spawn(world);
    const Layout l = Layout::ofEngine(engine, {1280, 720});
    EXPECT_EQ(l.elements().front().entity, &world);
    EXPECT_EQ(why(dialog), "visible");
    // On a smaller screen everything scales down: the dialog stays on it, the element beside it does not.
    EXPECT_EQ(why(dialog, {800, 480}), "visible");
    EXPECT_NE(why(off, {800, 480}).find("leaves the 800x480 screen"), std::string::npos);
}

TEST(LayoutText, LinesBreakAtSpacesOrBetweenChineseCharactersAndKeepTheirOwnBreaks) {
    FixedMeasure m;
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", 0, {"one two three"}},
        {"one two three", 75, {"one two", "three"}},
        {"one two three", 30, {"one", "two", "thr", "ee"}},
        {"一二三四五六", 40, {"一二三四", "五六"}},
        {"弹药 30 / 90", 60, {"弹药 30", "/ 90"}},
        {"上\n下", 100, {"上", "下"}},
        {"a\n\nb", 100, {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapText(c.text, 20, c.width, m), c.lines) << c.text << " in " << c.width;
    }
    EXPECT_EQ(textBlockSize({"一二三四", "五六"}, 20, m), glm::vec2(40, 26));
}

}  // namespace
