// The interface canvas (buttons, sliders, canvases, images) and the image-effect kit: what a click or a
// slider change reaches, what scene data may write, and the bullet-hole range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/image_effects.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"
#include "platform/trace.h"
#include "platform/ui.h"

using namespace cf;

namespace {

using V = std::vector<std::string>;

// A binding target: notes each call, and can act back on the interface from inside one.
class UiProbe : public Behaviour {
  public:
    CF_COMPONENT(UiProbe);
    V calls;
    // Not owned. While it is null, reenter() only records its call.
    Button* clickAgain = nullptr;
    // Not owned. While it is null, take() only records; once set, each call writes half the
    // received value back to that slider, from inside the slider's own event.
    Slider* setAgain = nullptr;

    void hit() { calls.push_back("hit"); }
    void take(float v) {
        // std::to_string rounds to six decimals and the first four characters keep two of them:
        // 0.9f, stored as 0.89999998, becomes "0.900000" and then "0.90". This suits values from 0
        // to below 10.
        calls.push_back("take " + std::to_string(v).substr(0, 4));
        // The record is made before this nested call, so a second event would show up as a later
        // entry in calls.
        if (setAgain) setAgain->setValue(v / 2);
    }
    void named(std::string s) { calls.push_back("named " + s); }
    void reenter() {
        calls.push_back("reenter");
        if (clickAgain) {
            // Cleared before the nested click, so a binding that still runs afterwards can only
            // come from the list the outer pass began with.
            clickAgain->onClick.list.clear();  // rebinding the button that is being clicked
            clickAgain->click();
        }
    }
    // The strings registered here are what a Binding's op has to match. Names absent from the
    // list, such as "noSuchOperation", stand for an unknown operation in the tests below.
    void describe(Describer& d) override {
        Behaviour::describe(d);
        d.op("hit", &UiProbe::hit);
        d.op("take", &UiProbe::take);
        d.op("named", &UiProbe::named);
        d.op("reenter", &UiProbe::reenter);
    }
};

struct UiFixture : ::testing::Test {
    // Members are built in declaration order: root needs engine and probe needs root, so this
    // order must stay. The trace comes first and therefore outlives the engine. logs() reads from
    // it, which is how tests see log lines while stderr is muted.
    Trace trace{"", true};
    Engine engine;
    Entity& root = engine.createEntity("Canvas");
    UiProbe& probe = root.add<UiProbe>();

    void SetUp() override { setLogToStderr(false); }
    // The stderr switch and the picture sizes live outside the fixture, so both are put back here.
    // A "YellowStar" size left behind would break a later test in the same process that expects
    // that name to be unregistered.
    void TearDown() override {
        setLogToStderr(true);
        clearPicturePixelSizes();
    }

    // Creates the entity as a child of root but does not spawn it. Tests either spawn root after
    // building their elements, or spawn the new entity themselves when root is already spawned.
    template <class T>
    T& element(const std::string& name) {
        Entity& e = engine.createEntity(name, &root);
        return e.add<T>();
    }
    // Without arg, the binding leaves room for the event's own value, as a slider passes it; with
    // arg, that fixed value is sent instead.
    static Binding bind(Component& target, std::string op, std::optional<Value> arg = std::nullopt) {
        return Binding{Ref<Component>(&target), std::move(op), std::move(arg)};
    }
    // Returns a fresh copy of the log names in the order they were recorded, so a result held in a
    // variable would not grow with later logs. Call it again after each step.
    V logs() const {
        V out;
        for (const auto& r : trace.records()) {
            if (r.kind == "log") out.push_back(r.name);
        }
        return out;
    }
};

using UiButton = UiFixture;
using UiSlider = UiFixture;
using UiCanvas = UiFixture;
using UiImage = UiFixture;

TEST_F(UiButton, ClickRunsBindingsInOrderWithTheirArguments) {
    Button& b = element<Button>("Play");
    // "hit" is bound twice on purpose: both entries must run, and the one with an argument must
    // keep its place between them.
    b.onClick.list = {bind(probe, "hit"), bind(probe, "named", Value(std::string("levels"))),
                      bind(probe, "hit")};
    engine.spawn(root);
    b.click();
    EXPECT_EQ(probe.calls, (V{"hit", "named levels", "hit"}));
}

TEST_F(UiButton, OnlyAButtonThePlayerCouldPressReacts) {
    struct Case {
        const char* what;
        bool interactable, enabled, active, clicks;
    };
    // Each of the three conditions is switched off alone, so a refused click points to exactly one
    // of them.
    const Case cases[] = {
        {"interactable, enabled, active", true, true, true, true},
        {"not interactable", false, true, true, false},
        {"component disabled", true, false, true, false},
        {"entity inactive", true, true, false, false},
    };
    engine.spawn(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Button& b = element<Button>(c.what);
        b.onClick.list = {bind(probe, "hit")};
        b.interactable = c.interactable;
        b.setEnabled(c.enabled);
        b.entity().setActive(c.active);
        // Root was spawned before the loop, so each button is spawned on its own, after its flags
        // are set.
        engine.spawn(b.entity());
        // The probe is shared by all cases; without this, the first case's "hit" would be counted
        // in the later ones.
        probe.calls.clear();
        b.click();
        EXPECT_EQ(b.clickable(), c.clicks);
        EXPECT_EQ(probe.calls.size(), c.clicks ? 1u : 0u);
    }
}

TEST_F(UiButton, AClickReachingAGoneTargetIsLoggedAndTheRestStillRun) {
    Button& b = element<Button>("Play");
    Entity& doomed = engine.createEntity("Doomed");
    UiProbe& gone = doomed.add<UiProbe>();
    // Two different failures come before the good binding: a target that gets destroyed, and a
    // live target without that operation. Each must cost one log line and neither may stop the
    // pass.
    b.onClick.list = {bind(gone, "hit"), bind(probe, "noSuchOperation"), bind(probe, "hit")};
    engine.spawn(root);
    engine.spawn(doomed);
    engine.destroy(&doomed);
    // A frame runs between destroy() and the click. From here on the destroyed probe is reached
    // only through the binding's Ref, never through the local reference.
    engine.frame(1.0 / 60);

    b.click();
    EXPECT_EQ(probe.calls, V{"hit"});
    ASSERT_EQ(logs().size(), 2u);
    EXPECT_NE(logs()[0].find("target is gone"), std::string::npos) << logs()[0];
    EXPECT_NE(logs()[1].find("noSuchOperation"), std::string::npos) << logs()[1];
}

TEST_F(UiButton, ABindingThatClicksItsOwnButtonRunsOnceAndMayRebindIt) {
    Button& b = element<Button>("Loop");
    probe.clickAgain = &b;
    b.onClick.list = {bind(probe, "reenter"), bind(probe, "hit")};
    engine.spawn(root);
    b.click();
    // The pass that started goes on over the list as it was; the nested click does nothing.
    EXPECT_EQ(probe.calls, (V{"reenter", "hit"}));
    // The clearing done inside the click has to last: finishing the pass must not put the old list
    // back.
    EXPECT_TRUE(b.onClick.empty());
}

TEST_F(UiSlider, SetValueClampsAndPassesTheNewValueOnlyWhenItChanged) {
    Slider& s = element<Slider>("Volume");
    s.onValueChanged.list = {bind(probe, "take")};
    engine.spawn(root);
    struct Step {
        float set;
        float value;
        const char* event;  // nullptr: no event
    };
    // The steps build on each other, since the slider keeps its value. 1.7 clamps to 1.0 and
    // differs from 0.6, so the event fires; 3.0 clamps to the same 1.0, so it does not. NaN leaves
    // 0.0 in place and raises nothing. Reordering the rows changes which of them expect an event.
    const Step steps[] = {
        {0.6f, 0.6f, "take 0.60"},   {0.6f, 0.6f, nullptr},  // unchanged
        {1.7f, 1.0f, "take 1.00"},   {3.0f, 1.0f, nullptr},  // clamps to what it already is
        {-2.0f, 0.0f, "take 0.00"},  {std::numeric_limits<float>::quiet_NaN(), 0.0f, nullptr},
        {0.25f, 0.25f, "take 0.25"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.set);
        probe.calls.clear();
        s.setValue(st.set);
        EXPECT_FLOAT_EQ(s.value, st.value);
        EXPECT_EQ(probe.calls, st.event ? V{st.event} : V{});
    }
}

TEST_F(UiSlider, ABindingWithItsOwnArgumentGetsThatInstead) {
    Slider& s = element<Slider>("Volume");
    // The fixed 0.5 replaces the event's value for the first binding only; the second still
    // receives the new 0.9.
    s.onValueChanged.list = {bind(probe, "take", Value(0.5f)), bind(probe, "take")};
    engine.spawn(root);
    s.setValue(0.9f);
    EXPECT_EQ(probe.calls, (V{"take 0.50", "take 0.90"}));
}

TEST_F(UiSlider, AChangeMadeByItsOwnEventDoesNotRaiseItAgain) {
    Slider& s = element<Slider>("Volume");
    probe.setAgain = &s;
    s.onValueChanged.list = {bind(probe, "take")};
    engine.spawn(root);
    // take() records 0.80 and calls setValue(0.4) while the event is running. The value is stored
    // but no second event follows; otherwise each call would halve the value and raise the next.
    s.setValue(0.8f);
    EXPECT_EQ(probe.calls, V{"take 0.80"});
    EXPECT_FLOAT_EQ(s.value, 0.4f);
}

TEST_F(UiSlider, WritingTheFieldClampsWithoutTheEventAndTheOperationRaisesIt) {
    Slider& s = element<Slider>("Volume");
    s.onValueChanged.list = {bind(probe, "take")};
    engine.spawn(root);
    auto field = findField(s, "value");
    ASSERT_TRUE(field);
    // The integer 4 is accepted for a float field and clamped to 1, while the string below is
    // refused with false. Neither write raises the event, unlike the setValue operation.
    EXPECT_TRUE(field->set(field->target, Value(4)));
    EXPECT_FLOAT_EQ(s.value, 1.0f);
    EXPECT_FALSE(field->set(field->target, Value(std::string("loud"))));
    EXPECT_TRUE(probe.calls.empty());

    // callOperation() reports through a string, and an empty one means success.
    EXPECT_EQ(callOperation(s, "setValue", {Value(0.3f)}), "");
    EXPECT_EQ(probe.calls, V{"take 0.30"});
}

TEST_F(UiCanvas, RenderModeIsWrittenAsAWordOrANumberAndOthersAreRefused) {
    Canvas& c = element<Canvas>("Screen");
    auto mode = findField(c, "renderMode");
    ASSERT_TRUE(mode);
    struct Case {
        Value written;
        bool accepted;
        Canvas::RenderMode result;
    };
    const Case cases[] = {
        {Value(std::string("camera")), true, Canvas::RenderMode::Camera},
        {Value(std::string("overlay")), true, Canvas::RenderMode::Overlay},
        {Value(1), true, Canvas::RenderMode::Camera},
        {Value(0), true, Canvas::RenderMode::Overlay},
        {Value(std::string("world")), false, Canvas::RenderMode::Overlay},
        {Value(2), false, Canvas::RenderMode::Overlay},
        {Value(true), false, Canvas::RenderMode::Overlay},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(toString(k.written));
        // Refused writes must leave the mode alone. Overlay is expected in those rows because it
        // is set here, not because a refusal falls back to it.
        c.renderMode = Canvas::RenderMode::Overlay;
        EXPECT_EQ(mode->set(mode->target, k.written), k.accepted);
        EXPECT_EQ(c.renderMode, k.result);
    }
    c.setRenderMode(Canvas::RenderMode::Camera, 7);
    // The field reads back as the word, whichever form was written.
    EXPECT_EQ(mode->get(mode->target), Value(std::string("camera")));
    EXPECT_FLOAT_EQ(c.planeDistance, 7.0f);
}

TEST_F(UiCanvas, CameraModeDrawsThroughTheCameraOnlyWhenThereIsOne) {
    Canvas& c = element<Canvas>("Screen");
    Entity& cam = engine.createEntity("Main Camera");
    // The mode alone is not enough: until a camera is assigned, drawsThroughCamera() stays false.
    c.setRenderMode(Canvas::RenderMode::Camera, 7);
    EXPECT_FALSE(c.drawsThroughCamera());
    c.camera = EntityRef(&cam);
    EXPECT_TRUE(c.drawsThroughCamera());
}

TEST_F(UiImage, SetNativeSizeUsesTheRegisteredPixelSizeAndOtherwiseLeavesTheSize) {
    Image& img = element<Image>("Star");
    UITransform& rect = img.entity().add<UITransform>();
    rect.size = {40, 40};
    engine.spawn(root);

    img.picture.name = "YellowStar";
    img.setNativeSize();
    EXPECT_EQ(rect.size, glm::vec2(40, 40));  // not registered
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_NE(logs()[0].find("YellowStar"), std::string::npos);

    // The size is looked up when setNativeSize() runs, so registering it after the image was set
    // up still works.
    setPicturePixelSize("YellowStar", {64, 32});
    img.setNativeSize();
    EXPECT_EQ(rect.size, glm::vec2(64, 32));

    Image& bare = element<Image>("NoRect");
    bare.picture.name = "YellowStar";
    bare.setNativeSize();  // no UITransform: logged, nothing else
    // One log from the unregistered picture and one from the missing transform; the successful
    // call between them added none.
    EXPECT_EQ(logs().size(), 2u);
}

// Loading content reads every listed picture's pixel size from its file, so headless runs know it too; a
// listed picture or clip whose file is missing is said once, by name.
TEST_F(UiImage, LoadingContentLearnsEveryPicturesSizeAndNamesAMissingFile) {
    namespace fs = std::filesystem;
    // Starts from an empty table, so the sizes checked below can only come from the load.
    clearPicturePixelSizes();
    std::string error;
    ASSERT_TRUE(loadContent(engine, fs::path(CINDER_SOURCE_DIR) / "content", 6, error)) << error;
    EXPECT_EQ(picturePixelSize("privacyDefault"), glm::vec2(96, 48));
    EXPECT_EQ(picturePixelSize("dialog"), glm::vec2(320, 200));
    // The streamed logs()[0] is evaluated only when the check fails, so an empty list is never
    // indexed.
    EXPECT_TRUE(logs().empty()) << logs()[0];

    // The process id keeps test processes running in parallel out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("cf-media-" + std::to_string(::getpid()));
    fs::create_directories(dir / "pictures");
    std::ofstream(dir / "assets.json") << R"({"picture": ["gone", "notpng"], "clip": ["quiet"]})";
    // The file exists but starts with a GIF signature, so it tests the content check and not the
    // missing-file one. Each temporary stream closes at the end of its statement, so the data is
    // on disk before loadContent() reads it.
    std::ofstream(dir / "pictures/notpng.png") << "GIF89a";
    std::ofstream(dir / "scenes.json") << "{}";
    // Bad or missing media are only logged; the load itself still succeeds.
    ASSERT_TRUE(loadContent(engine, dir, 6, error)) << error;
    // Removed before the log checks, so a failing ASSERT there cannot leave the directory behind.
    fs::remove_all(dir);
    ASSERT_EQ(logs().size(), 3u);
    EXPECT_NE(logs()[0].find("picture gone is listed but pictures/gone.png is missing"), std::string::npos)
        << logs()[0];
    EXPECT_NE(logs()[1].find("picture notpng: pictures/notpng.png is not a PNG"), std::string::npos)
        << logs()[1];
    EXPECT_NE(logs()[2].find("clip quiet is listed but sounds/quiet.wav"), std::string::npos) << logs()[2];
    clearPicturePixelSizes();
}

// Every service component is reachable from scene data under its own name.
TEST(PlatformServiceRegistry, EveryComponentIsRegisteredUnderItsName) {
    for (const char* name :
         {"Canvas", "UITransform", "Text", "Image", "Button", "Slider", "AudioSource", "AudioListener",
          "AnimationController", "KeyframeAnimation", "RainEffect", "CrackedGlassEffect", "BloodHitEffect",
          "BloodOverlayEffect", "BulletHoleGlassEffect", "Light"}) {
        SCOPED_TRACE(name);
        const ComponentFactory* f = ComponentRegistry::instance().find(name);
        // ASSERT because f is dereferenced next; the first unknown name therefore ends the whole
        // test.
        ASSERT_NE(f, nullptr);
        auto made = f->create();
        EXPECT_EQ(f->type->name, name);
        EXPECT_NE(made, nullptr);
    }
}

using ImageEffectKit = UiFixture;

TEST_F(ImageEffectKit, BulletHolesAreNumberedOneToTwelveAndOthersAreIgnored) {
    BulletHoleGlassEffect& glass = element<BulletHoleGlassEffect>("Glass");
    engine.spawn(root);
    struct Case {
        int hole;
        bool valid;
    };
    // Both ends of the range and their outside neighbours, 0 and 13, are covered.
    const Case cases[] = {{1, true}, {7, true}, {12, true}, {0, false}, {13, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hole);
        // Logs pile up over the loop, so each case compares against its own starting count. The
        // count is taken before both the write and the read, so a log from either satisfies an
        // invalid case, and a valid case must log in neither.
        const size_t logsBefore = logs().size();
        glass.setHoleStrength(c.hole, 0.666f);
        EXPECT_FLOAT_EQ(glass.holeStrength(c.hole), c.valid ? 0.666f : 0.0f);
        EXPECT_EQ(logs().size() > logsBefore, !c.valid);
    }
    // The described fields are the same holes: hole7 is hole 7, hole8 was never set.
    auto hole7 = findField(glass, "hole7");
    auto hole8 = findField(glass, "hole8");
    ASSERT_TRUE(hole7 && hole8);
    EXPECT_EQ(hole7->get(hole7->target), Value(0.666f));
    EXPECT_EQ(hole8->get(hole8->target), Value(0.0f));
    EXPECT_FALSE(findField(glass, "hole13"));
    // Hole 12 still holds 0.666 from the loop, so the zero written here is a visible change. It
    // also shows that an integer is accepted as the strength.
    EXPECT_EQ(callOperation(glass, "setHoleStrength", {Value(12), Value(0)}), "");
    EXPECT_FLOAT_EQ(glass.holeStrength(12), 0.0f);
}

}  // namespace

namespace {

// The services' components as scene data writes them: one description drives the loader too.
struct PlatformServiceSceneData : ::testing::Test {
    Trace trace{"", true};
    Engine engine;
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        // Named by the test: the tests run as parallel processes, where `this` can have the same address.
        ("cf_ui_scene_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
         std::to_string(reinterpret_cast<uintptr_t>(this)));
    // Built from dir, so it must stay declared after it. These are the names that scene data can
    // refer to here; "noSuchClip" is deliberately not among them.
    std::shared_ptr<ContentCatalog> content =
        ContentCatalog::make(dir, {{"clip", {"buttonClick"}}, {"picture", {"YellowStar"}}});

    void SetUp() override {
        setLogToStderr(false);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        setLogToStderr(true);
    }
    // Loads the scene text at build index 1; false with the loader's reason.
    bool load(const std::string& text, std::string& error) {
        const auto file = dir / "scene.json";
        // The temporary stream closes at the end of the statement, so the full text is in the file
        // before it is read.
        std::ofstream(file) << text;
        engine.setScene(1, jsonScene(file, content));
        // A second source over the same file is prepared first, because prepare() hands back a
        // reason and loadSceneNow() returns only a bool.
        auto source = jsonScene(file, content);
        if (!source->prepare(error)) return false;
        return engine.loadSceneNow(1);
    }
};

TEST_F(PlatformServiceSceneData, ComponentsLoadFromSceneDataAndBindingsReachTheirTargets) {
    std::string error;
    // Targets are entity paths with the component after '#'. Quiet's second binding names
    // /Canvas/Click, which comes later in the text, so references must resolve to entities further
    // down the file.
    ASSERT_TRUE(load(R"({"entities": [
        {"name": "Main Camera", "components": [{"type": "AudioListener"}]},
        {"name": "Canvas", "components": [
            {"type": "Canvas", "fields": {"renderMode": "camera", "planeDistance": 7, "camera": "/Main Camera"}}],
         "children": [
            {"name": "Volume", "components": [{"type": "Slider", "fields": {"value": 1.5}}]},
            {"name": "Star", "components": [
                {"type": "UITransform", "fields": {"anchoredPosition": [0, -120], "size": [40, 40]}},
                {"type": "Image", "fields": {"picture": "YellowStar", "color": [1, 1, 1, 0.5]}}]},
            {"name": "Quiet", "components": [
                {"type": "Button", "fields": {"onClick": [
                    {"target": "/Canvas/Volume#Slider", "op": "setValue", "arg": 0.25},
                    {"target": "/Canvas/Click#AudioSource", "op": "play"}]}}]},
            {"name": "Click", "components": [
                {"type": "AudioSource", "fields": {"clip": "buttonClick", "playOnAwake": false, "volume": 0.8}}]},
            {"name": "Glass", "components": [{"type": "BulletHoleGlassEffect", "enabled": false, "fields": {"hole7": 0.666}}]}
         ]}]})",
                     error))
        << error;

    auto* canvas = engine.find("/Canvas")->get<Canvas>();
    EXPECT_EQ(canvas->renderMode, Canvas::RenderMode::Camera);
    EXPECT_TRUE(canvas->drawsThroughCamera());
    auto* slider = engine.find("/Canvas/Volume")->get<Slider>();
    EXPECT_FLOAT_EQ(slider->value, 1.0f);  // clamped on load
    EXPECT_FLOAT_EQ(engine.find("/Canvas/Star")->get<Image>()->color.a, 0.5f);
    EXPECT_EQ(engine.find("/Canvas/Star")->get<UITransform>()->anchoredPosition, glm::vec2(0, -120));
    auto* glass = engine.find("/Canvas/Glass")->get<BulletHoleGlassEffect>();
    EXPECT_FALSE(glass->enabled());
    // The disabled component still takes its fields from the data.
    EXPECT_FLOAT_EQ(glass->holeStrength(7), 0.666f);

    // Runs both bindings in order: the slider goes from 1.0 to 0.25, then the audio source plays,
    // which is why the sound is expected as the last trace record.
    engine.find("/Canvas/Quiet")->get<Button>()->click();
    EXPECT_FLOAT_EQ(slider->value, 0.25f);
    ASSERT_FALSE(trace.records().empty());
    EXPECT_EQ(trace.records().back().kind, "sound");
    EXPECT_EQ(trace.records().back().name, "buttonClick");
}

TEST_F(PlatformServiceSceneData, BadValuesStopTheLoadNamingTheField) {
    struct Case {
        const char* component;
        const char* expect;  // in the error
    };
    // Each row has one wrong thing. In the "clik" row the target /Canvas#Button is the button
    // being loaded, so only the operation name is at fault.
    const Case cases[] = {
        {R"({"type": "Canvas", "fields": {"renderMode": "world"}})", "renderMode"},
        {R"({"type": "Button", "fields": {"onClick": [{"target": "/Nowhere", "op": "click"}]}})", "Nowhere"},
        {R"({"type": "Button", "fields": {"onClick": [{"target": "/Canvas#Button", "op": "clik"}]}})",
         "clik"},
        {R"({"type": "AudioSource", "fields": {"clip": "noSuchClip"}})", "noSuchClip"},
        {R"({"type": "BulletHoleGlassEffect", "fields": {"hole13": 1}})", "hole13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        std::string error;
        EXPECT_FALSE(
            load(std::string(R"({"entities": [{"name": "Canvas", "components": [)") + c.component + "]}]}",
                 error));
        // A false result alone could come from a different mistake, such as malformed JSON; the
        // name in the error ties the refusal to the intended value.
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    }
}

}  // namespace
