// The menu controller's table-driven rules and the cases the menu fixture cannot set up: the brand
// table, the quality presets, the level list's scroll, a launch without a wallet or sound manager, buttons
// missing their children; and the splash waiting for its movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MyGameConstants.h"
#include "core/SavedKeys.h"
#include "menus/Menus_Script_Handler.h"
#include "menus/MyStoreHandler.h"
#include "menus/SelectionScript.h"
#include "menus/SplashVideo.h"
#include "platform/ads.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/prefs_system.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "weapons/PlayerWeapons.h"

using namespace cf;

namespace {

// Frames advance by a sixtieth of a second, so 30 calls of engine.frame(kDt) make half a second of
// engine time.
constexpr double kDt = 1.0 / 60.0;

// Saved values outlive a menu object, so the fixture deletes these keys on both sides of each
// test. A test that saves under a key listed here leaves nothing for the next one to read as an
// earlier launch.
const std::vector<std::string> kMenuKeys = {
    MyGameConstants::isFirstTime,        MyGameConstants::unlockedLevels, MyGameConstants::goingToStore,
    MyGameConstants::currentLevel,       SavedKeys::totalCoins,           SavedKeys::chartBoastPart,
    MyGameConstants::ComingFromGameplay,
};

struct MenuFixture : ::testing::Test {
    // Declared ahead of the engine, so it is constructed first and destroyed last. The log records
    // that logged() searches are therefore there for as long as the engine is.
    Trace trace{"", true};
    Engine engine;
    Device* device = nullptr;
    // SetUp reads this when it adds the device, so a derived fixture has to change it in its
    // constructor. Setting it after the base SetUp would have no effect on the device already
    // made.
    Device::Mode deviceMode = Device::Mode::Headless;

    void SetUp() override {
        // Several tests provoke error lines on purpose. They are kept off the console here and
        // read back through the trace instead; TearDown turns the console output on again for
        // other tests.
        setLogToStderr(false);
        engine.addSystem<AdNetwork>();
        device = &engine.addSystem<Device>(deviceMode);
        for (const std::string& key : kMenuKeys) prefs().deleteKey(key);
    }
    void TearDown() override {
        for (const std::string& key : kMenuKeys) prefs().deleteKey(key);
        setLogToStderr(true);
    }

    // A menu whose fields the test sets before it is created.
    Menus_Script_Handler& makeMenu(const std::function<void(Menus_Script_Handler&)>& setUp = {}) {
        Entity& e = engine.createEntity("Menu");
        auto& menu = e.add<Menus_Script_Handler>();
        // The default argument is an empty std::function, and calling one throws, hence the test.
        // The callback has to run before spawn because the menu acts on its fields there: the
        // brand tests see the result without running a frame.
        if (setUp) setUp(menu);
        engine.spawn(e);
        return menu;
    }
    Entity& make(const std::string& name, Entity* parent = nullptr) {
        // The entity comes back unspawned so that the caller can still add components and
        // children. Tests build a whole tree this way and then spawn only its top entity.
        Entity& e = engine.createEntity(name);
        if (parent) e.setParent(parent, false);
        return e;
    }
    MyStoreHandler& makeWallet() {
        // The wallet is spawned at once, so whether a menu finds one depends on whether this is
        // called before that menu is created.
        Entity& e = engine.createEntity("Wallet");
        auto& w = e.add<MyStoreHandler>();
        engine.spawn(e);
        return w;
    }
    bool logged(const std::string& prefix) const {
        for (const auto& r : trace.records()) {
            // Searching backwards from position 0 can match only at the start of the text, so this
            // is a prefix test. A message that merely contains the words further on does not
            // count.
            if (r.kind == "log" && r.name.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
};

// ---- brand ---------------------------------------------------------------------------------------------

struct BrandCase {
    // Pointers to the menu's bool fields, so a row can name none, one or several flags and the
    // loop can set them with m.*flag.
    std::vector<bool Menus_Script_Handler::*> flags;
    std::string link;     // currentPrivacyLink afterwards
    std::string picture;  // the privacy button's picture afterwards
    bool social;          // showSocialMediaButtons afterwards
};

TEST_F(MenuFixture, TheFirstBrandFlagSetChoosesPrivacyPageAndPictureAndSocialButtons) {
    using M = Menus_Script_Handler;
    // Each flag has a fixed index into both privacy lists, and the lowest index wins whatever
    // order the flags are listed in. The rows with two flags show it: indexes 4 and 2 together
    // give link2 and pic2, and 1 and 0 give link0 and pic0. With no flag the scene's own values
    // stay. Indexes 0 and 4 also turn the social buttons off.
    const std::vector<BrandCase> cases = {
        {{}, "scene-link", "scene-picture", true},
        {{&M::quellaStore}, "link0", "pic0", false},
        {{&M::brixStore}, "link1", "pic1", true},
        {{&M::orloStore}, "link2", "pic2", true},
        {{&M::zandorStore}, "link3", "pic3", true},
        {{&M::tovikStore}, "link4", "pic4", false},
        {{&M::tovikStore, &M::orloStore}, "link2", "pic2", true},
        {{&M::brixStore, &M::quellaStore}, "link0", "pic0", false},
    };
    for (const BrandCase& c : cases) {
        Entity& privacy = make("Privacy");
        privacy.add<Image>().picture = Asset("picture", "scene-picture");
        engine.spawn(privacy);
        Entity& social = make("Social");
        engine.spawn(social);
        Menus_Script_Handler& menu = makeMenu([&](Menus_Script_Handler& m) {
            for (auto flag : c.flags) m.*flag = true;
            // Starts as true in every row, so a false afterwards can only come from the brand rule
            // and a true shows that the rule left it alone.
            m.showSocialMediaButtons = true;
            m.currentPrivacyLink = "scene-link";
            m.privacyLinks = {"link0", "link1", "link2", "link3", "link4"};
            // Five pictures, pic0 to pic4, lined up with the five links, so a link and a picture
            // taken from different indexes would show up as a mismatch.
            for (int i = 0; i < 5; ++i) m.privacyImages.emplace_back("picture", "pic" + std::to_string(i));
            m.privacyButton = &privacy;
            m.aboutUsDialoug_InteractiveButtons = {social.ref()};
        });
        SCOPED_TRACE(c.link);
        EXPECT_EQ(menu.currentPrivacyLink, c.link);
        EXPECT_EQ(privacy.get<Image>()->picture.name, c.picture);
        EXPECT_EQ(menu.showSocialMediaButtons, c.social);
        EXPECT_EQ(social.activeSelf(), c.social);
        // The next row creates entities with the same names, so this row's are destroyed and a
        // frame is run before the loop goes round.
        engine.destroy(&menu.entity());
        engine.destroy(&privacy);
        engine.destroy(&social);
        engine.frame(kDt);
    }
}

TEST_F(MenuFixture, ABrandPastTheEndOfShortPrivacyListsKeepsTheScenesPageAndPicture) {
    Entity& privacy = make("Privacy");
    privacy.add<Image>().picture = Asset("picture", "scene-picture");
    engine.spawn(privacy);
    // The flag set here needs entry 4, but the lists hold two links and one picture. Each list is
    // checked by itself and logs its own line, and the scene's values stay. The social buttons are
    // still turned off, since that part of the rule needs no list.
    Menus_Script_Handler& menu = makeMenu([&](Menus_Script_Handler& m) {
        m.tovikStore = true;
        m.currentPrivacyLink = "scene-link";
        m.privacyLinks = {"link0", "link1"};
        m.privacyImages = {Asset("picture", "pic0")};
        m.privacyButton = &privacy;
    });
    EXPECT_EQ(menu.currentPrivacyLink, "scene-link");
    EXPECT_EQ(privacy.get<Image>()->picture.name, "scene-picture");
    EXPECT_FALSE(menu.showSocialMediaButtons);
    EXPECT_TRUE(logged("/Menu: privacyLinks has no entry 4"));
    EXPECT_TRUE(logged("/Menu: privacyImages has no entry 4"));
}

// ---- quality presets -----------------------------------------------------------------------------------

TEST_F(MenuFixture, QualityPresetsSetLevelSyncAndSamplesAndOtherArgumentsChangeNothing) {
    Menus_Script_Handler& menu = makeMenu();
    struct Case {
        int argument;
        int level;
        int vSync;
        int samples;
    };
    // No preset uses 7, so a 7 that is still there after a call proves that the call wrote
    // nothing.
    device->vSyncCount = 7;
    device->antiAliasing = 7;
    const int startLevel = device->qualityLevel();
    // The rows run in order on one menu and each builds on the state left by the one before.
    // Arguments 0 and 4 come first, while the 7s are still in place. The last row, -1, expects
    // level 3 because argument 2 has just set it.
    for (const Case& c : std::vector<Case>{{0, startLevel, 7, 7},
                                           {4, startLevel, 7, 7},
                                           {1, 1, 0, 0},
                                           {3, 5, 0, 1},
                                           {2, 3, 0, 0},
                                           {-1, 3, 0, 0}}) {
        menu.changeQuality_Settings(c.argument);
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(device->qualityLevel(), c.level);
        EXPECT_EQ(device->vSyncCount, c.vSync);
        EXPECT_EQ(device->antiAliasing, c.samples);
        EXPECT_FALSE(device->expensiveChangesApplied());
    }
}

// ---- the level list ------------------------------------------------------------------------------------

TEST_F(MenuFixture, TheLevelListScrollsToTheNewestUnlockedLevelAndStopsAtTheLastButton) {
    Entity& content = make("Content");
    // The x of 100 is the start from which scrolling is measured. The y of 5 is there to be
    // overwritten: the list is expected at y 0 after each playButton.
    content.setLocalPosition({100, 5, 0});
    std::vector<EntityRef> buttons;
    for (int i = 0; i < 6; ++i) {
        Entity& b = make("Level" + std::to_string(i + 1), &content);
        // The lock overlay has to be the button's first child, as the menu and the check at the
        // end both reach it by index 0.
        make("Lock", &b);
        buttons.push_back(b.ref());
    }
    engine.spawn(content);
    Menus_Script_Handler& menu = makeMenu([&](Menus_Script_Handler& m) {
        m.levelParent = &content;
        m.level = buttons;
    });
    // The start is remembered at spawn, and each button scrolled past moves the list 220 to the
    // left of it. With 3 levels unlocked two buttons are passed: 100 - 2 * 220 = -340. With 6 it
    // is 100 - 5 * 220 = -1000, and 7 is held to the same five steps. A 0 is treated as no steps,
    // giving 100.
    EXPECT_FLOAT_EQ(menu.ScrolViewInitPosX, 100);
    // unlockLevel -> buttons scrolled past; 7 is one past the end (the last level won), 0 a damaged value.
    for (auto [unlocked, x] :
         std::vector<std::pair<int, float>>{{1, 100}, {3, -340}, {6, -1000}, {7, -1000}, {0, 100}}) {
        // playButton reads the saved count afresh, so one menu can serve all the rows. The
        // position is worked out from the remembered start and not from the last one, or the steps
        // would add up from row to row.
        prefs().setInt(MyGameConstants::unlockedLevels, unlocked);
        menu.playButton();
        SCOPED_TRACE(unlocked);
        EXPECT_FLOAT_EQ(content.localPosition().x, x);
        EXPECT_FLOAT_EQ(content.localPosition().y, 0);
    }
    // Every button opened by the count past the end, none beyond.
    for (const EntityRef& b : buttons) EXPECT_FALSE(b->child(0)->activeSelf());
}

TEST_F(MenuFixture, ButtonsMissingTheirChildrenAreSkipped) {
    Entity& bare = make("BareLevel");  // no lock overlay
    Entity& survival = make("Survival");
    make("Lock", &survival);  // no third child
    engine.spawn(bare);
    engine.spawn(survival);
    Menus_Script_Handler& menu = makeMenu([&](Menus_Script_Handler& m) {
        // One button without a lock child and one empty reference: the two ways an entry can be
        // incomplete. Both must be passed over without stopping the work on the rest of the menu.
        m.level = {bare.ref(), EntityRef()};
        m.missions = {EntityRef()};
        m.survivalModeCheck = &survival;
    });
    // Both saved counts are larger than the lists, 5 against two levels and 3 against one mission,
    // so the loops also have to stop at the end of the list.
    prefs().setInt(MyGameConstants::unlockedLevels, 5);
    prefs().setInt(MyGameConstants::unlockedMissions, 3);
    menu.playButton();
    EXPECT_FALSE(survival.child(0)->activeSelf());
    // Survival with no lock at all launches (this test has no scene 3 to load, which the engine says).
    Menus_Script_Handler& other = makeMenu([&](Menus_Script_Handler& m) { m.survivalModeCheck = &bare; });
    other.playSurvivalMode();
    EXPECT_TRUE(logged("error: no scene with build index 3"));
}

TEST_F(MenuFixture, TheInSceneGunChooserSetsTheRigsStartWeaponBeforeSwitchingItOn) {
    Entity& rig = make("Rig");
    // Switched off before it is spawned, so the last check of this test shows that choosing a gun
    // is what turns the rig on.
    rig.setActive(false);
    auto& weapons = rig.add<PlayerWeapons>();
    Entity& chooser = make("Chooser");
    Entity& main = make("Main", &chooser);
    Entity& guns = make("Guns", &chooser);
    Entity& cycle = make("Cycle");
    engine.spawn(rig);
    engine.spawn(chooser);
    engine.spawn(cycle);
    Entity& e = make("Selection");
    auto& s = e.add<SelectionScript>();
    s.FPSMain = &rig;
    s.SelectionScreen = &chooser;
    s.MainScreen = &main;
    s.GunSelection = &guns;
    s._weapons = &weapons;
    s.WeaponCycle = &cycle;
    engine.spawn(e);
    s.WeaponSelectionPressed();
    EXPECT_TRUE(guns.activeSelf());
    EXPECT_FALSE(main.activeSelf());
    s.GunSelected(4);
    EXPECT_EQ(weapons.firstWeapon, 4);
    EXPECT_FALSE(cycle.activeSelf());
    // activeSelf is an entity's own switch, whatever its parent's state. The main page is set back
    // on and the gun page off underneath the hidden chooser, so the chooser would open on its main
    // page again.
    EXPECT_TRUE(main.activeSelf());
    EXPECT_FALSE(guns.activeSelf());
    EXPECT_FALSE(chooser.activeSelf());
    EXPECT_TRUE(rig.activeSelf());
}

// ---- first launch --------------------------------------------------------------------------------------

TEST_F(MenuFixture, AFirstLaunchWithoutAWalletKeepsTheStartingCoinsForTheNextLaunch) {
    Entity& coins = make("Coins");
    Text& text = coins.add<Text>();
    // A marker that no coin total could produce, so finding it unchanged proves that the menu did
    // not write to the text.
    text.text = "as set";
    engine.spawn(coins);
    makeMenu([&](Menus_Script_Handler& m) { m.mainMenuCashText = &text; });
    engine.frame(kDt);  // first frame: no wallet, no sound manager
    // The first-launch mark must not be saved when the coins could not be paid. If it were, the
    // next launch would count as a later one and the player would never get them.
    EXPECT_FALSE(prefs().hasKey(MyGameConstants::isFirstTime));
    EXPECT_FALSE(prefs().hasKey(SavedKeys::totalCoins));
    EXPECT_EQ(text.text, "as set");
    EXPECT_TRUE(logged("/Menu: no sound manager"));

    MyStoreHandler& wallet = makeWallet();
    // A second menu over the same saved values stands for the next launch. It now finds a wallet,
    // pays the 100 starting coins, shows them and only then counts the first launch as done.
    makeMenu([&](Menus_Script_Handler& m) { m.mainMenuCashText = &text; });
    engine.frame(kDt);
    EXPECT_EQ(prefs().getInt(MyGameConstants::isFirstTime), 1);
    EXPECT_EQ(wallet.getTotalCoins(), 100);
    EXPECT_EQ(text.text, "100");

    // Later launches leave the total as saved.
    wallet.setTotalCoins(30);
    makeMenu([&](Menus_Script_Handler& m) { m.mainMenuCashText = &text; });
    engine.frame(kDt);
    EXPECT_EQ(wallet.getTotalCoins(), 30);
    EXPECT_EQ(text.text, "30");
}

TEST_F(MenuFixture, TheWalletsVideoRefreshesTheMenusCoinTextsWhetherItPaysOrNot) {
    Entity& coins = make("Coins");
    Text& text = coins.add<Text>();
    engine.spawn(coins);
    MyStoreHandler& wallet = makeWallet();
    wallet.videoReward = 25;
    makeMenu([&](Menus_Script_Handler& m) { m.storeCashText = &text; });
    wallet.setTotalCoins(10);
    // No frame is run between the call and the check, so the text has to be refreshed within the
    // call itself. The total is still 10, which shows that the refresh does not depend on a
    // payment.
    wallet.rewardedAdCompleted2();  // store closed: no pay
    EXPECT_EQ(text.text, "10");
    wallet.initStore();
    // With the store opened by initStore the same call pays the reward: 10 + 25 = 35.
    wallet.rewardedAdCompleted2();
    EXPECT_EQ(text.text, "35");
}

// ---- splash --------------------------------------------------------------------------------------------

struct SplashFixture : MenuFixture {
    bool menuLoaded = false;
    // Set in the constructor because the base SetUp, which runs later, creates the device in this
    // mode.
    SplashFixture() { deviceMode = Device::Mode::Desktop; }
    void SetUp() override {
        MenuFixture::SetUp();
        // Scene 1 is replaced by one whose builder only raises the flag, so a test can tell that
        // the menu was opened without building a real one.
        engine.setScene(1, std::make_unique<CodeScene>(
                               "menu", [this](Engine&, std::vector<Entity*>&) { menuLoaded = true; }));
    }
    SplashVideo& makeSplash(bool SplashVideo::*flag) {
        Entity& e = engine.createEntity("Splash");
        auto& s = e.add<SplashVideo>();
        // A null flag stands for a splash with no brand chosen, and must not be dereferenced.
        if (flag) s.*flag = true;
        engine.spawn(e);
        return s;
    }
};

TEST_F(SplashFixture, TheBrandTableChoosesTheFirstFlagsMovie) {
    EXPECT_EQ(makeSplash(nullptr).chosenMovie(), nullptr);
    EXPECT_STREQ(makeSplash(&SplashVideo::zandorSplash).chosenMovie(), "Zandor.mp4");
    SplashVideo& two = makeSplash(&SplashVideo::tovikSplash);
    // Set after the spawn, so chosenMovie has to look at the flags when it is called. Of the two
    // now set, the one earlier in the table wins, although it was set last.
    two.orloSplash = true;
    EXPECT_STREQ(two.chosenMovie(), "Orlo.mp4");
}

TEST_F(SplashFixture, ThePlayingMovieHoldsTheMenuBackUntilItEndsOrIsTouched) {
    // The player's return value says whether the movie started. With true, the device counts it as
    // playing until endMovie is called.
    device->setMoviePlayer([](const std::string&) { return true; });
    // A leftover 1 from an earlier visit. It has to survive while the movie runs and be 0 once the
    // splash has handed over to the menu.
    prefs().setInt(MyGameConstants::goingToStore, 1);
    makeSplash(&SplashVideo::brixSplash);
    for (int i = 0; i < 30; ++i) engine.frame(kDt);
    EXPECT_TRUE(device->moviePlaying());
    EXPECT_FALSE(menuLoaded);
    EXPECT_EQ(prefs().getInt(MyGameConstants::goingToStore), 1);
    device->endMovie();  // the player's end, or a touch on the screen
    engine.frame(kDt);
    engine.frame(kDt);
    EXPECT_TRUE(menuLoaded);
    EXPECT_EQ(prefs().getInt(MyGameConstants::goingToStore), 0);
}

TEST_F(SplashFixture, AMovieThatCannotBePlayedOpensTheMenuAtOnce) {
    // A player that refuses the movie must not leave the splash waiting for an end that never
    // comes: the menu is open within two frames and the failure is logged.
    device->setMoviePlayer([](const std::string&) { return false; });
    makeSplash(&SplashVideo::quellaSplash);
    engine.frame(kDt);
    engine.frame(kDt);
    EXPECT_TRUE(menuLoaded);
    EXPECT_TRUE(logged("error: movie Quella.mp4 cannot be played"));
}

}  // namespace
