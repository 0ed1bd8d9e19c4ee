// The game's classes as scene data and scenarios see them: each type is registered under its own name and
// describes the fields and operations other scripts and the data name, with the kinds they expect. A typo
// in a name, a wrong field type or a field described twice shows up here.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/GameModes.h"
#include "core/MyGameConstants.h"
#include "core/WeaponIds.h"
#include "platform/describe.h"
#include "platform/registry.h"

using namespace cf;

namespace {

// Drives both the registry test and the sound field test, so a class added here is covered by
// each. The spelling must match the registered name exactly, odd ones such as
// WeaponBehaiourExtension included, because the lookup goes by this string.
const char* const kGameTypes[] = {
    "Gameplay_Script_Handler",
    "Level_EventHandler",
    "FPSPlayer",
    "WeaponBehavior",
    "Ironsights",
    "CameraControl",
    "FPSRigidBodyWalker",
    "AI",
    "CharacterDamage",
    "NPCRegistry",
    "WaypointGroup",
    "ExplosiveObject",
    "WeaponPickup",
    "AmmoPickup",
    "PlayerWeapons",
    "InputControl",
    "LocationDamageModified",
    "WeaponBehaiourExtension",
    "CamAndWeapAnimsEntry",
    "MultiDimensionalIntEntry",
    "MultiDimensionalWeaponsEntry",
    "MyStoreHandler",
    "SoundManager_Script",
};

// Returns null for a name that is not registered, which is why callers assert on the result before
// using it. The caller owns the component. It belongs to no entity and no engine, so the tests see
// it just as its factory leaves it.
std::unique_ptr<Component> make(const std::string& type) {
    const ComponentFactory* f = ComponentRegistry::instance().find(type);
    return f ? f->create() : nullptr;
}

// Every name a description gives, fields and operations together, in order.
class NameCollector : public Describer {
  public:
    NameCollector() : Describer(true) {}
    // Only the name matters here. Fields and operations go into the same list, so a field that
    // shares its name with an operation counts as a duplicate too.
    void field(const char* name, const FieldRef&) override { names.emplace_back(name); }
    void operation(const OpRef& op) override { names.push_back(op.name); }
    // A vector and not a set, so that repeated names survive until the test looks for them.
    std::vector<std::string> names;
};

TEST(GameSkeletonRegistry, EveryClassIsRegisteredUnderItsNameAndNamesEachMemberOnce) {
    for (const char* type : kGameTypes) {
        SCOPED_TRACE(type);
        const ComponentFactory* f = ComponentRegistry::instance().find(type);
        // An ASSERT, because the next line dereferences the factory. It ends the whole test, so
        // the types after a missing one are not looked at in that run.
        ASSERT_NE(f, nullptr);
        // The lookup key and the type that the factory reports are separate pieces of data, and
        // they have to agree.
        EXPECT_EQ(f->type->name, type);
        auto c = f->create();
        ASSERT_NE(c, nullptr);

        NameCollector names;
        c->describe(names);
        std::set<std::string> seen;
        // insert() gives false in second when the name is already in the set. EXPECT lets the loop
        // go on, so one run reports every repeated name of the type.
        for (const std::string& n : names.names) EXPECT_TRUE(seen.insert(n).second) << n << " named twice";
    }
}

// One expected field. Plain fields need only the first three values. A single component reference
// has to spell out Kind::None for element in order to reach refType, while a list of components
// fills in both.
struct FieldCase {
    const char* type;
    const char* field;
    Kind kind;
    Kind element = Kind::None;      // lists
    const char* refType = nullptr;  // component references and lists of them
};

TEST(GameSkeletonFields, KeyFieldsHaveTheKindsOtherScriptsAndTheDataExpect) {
    // The rows are a selection and not the full set of fields. A field that is renamed or changes
    // its kind on purpose needs its row changed as well, and the data that names it has to follow.
    const FieldCase cases[] = {
        {"Gameplay_Script_Handler", "objective_dailoug", Kind::Entity},
        {"Gameplay_Script_Handler", "objectiveText", Kind::List, Kind::String},
        {"Gameplay_Script_Handler", "totalLevels", Kind::List, Kind::Entity},
        {"Gameplay_Script_Handler", "level_complete_or_fail_event", Kind::Bool},
        {"Gameplay_Script_Handler", "selectedLevel_Prefs", Kind::Int},
        {"Gameplay_Script_Handler", "isInStoryMode", Kind::Bool},
        {"Gameplay_Script_Handler", "pw", Kind::Component, Kind::None, "PlayerWeapons"},
        {"Gameplay_Script_Handler", "levelCompleteCash_Text", Kind::Component, Kind::None, "Text"},
        {"Gameplay_Script_Handler", "bloodHitEffect2", Kind::Component, Kind::None, "BloodOverlayEffect"},
        {"Gameplay_Script_Handler", "bulletsBrokenGlassEffect", Kind::Component, Kind::None,
         "BulletHoleGlassEffect"},
        {"Level_EventHandler", "fpsPlayer", Kind::Entity},
        {"Level_EventHandler", "allies", Kind::List, Kind::Template},
        {"Level_EventHandler", "wayPoints", Kind::List, Kind::Component, "WaypointGroup"},
        {"Level_EventHandler", "npcReg", Kind::Component, Kind::None, "NPCRegistry"},
        {"Level_EventHandler", "generalNPC", Kind::Component, Kind::None, "AI"},
        {"Level_EventHandler", "RemainingNoEnemies", Kind::Int},
        {"Level_EventHandler", "_destructiveStuff", Kind::List, Kind::Entity},
        {"FPSPlayer", "hitPoints", Kind::Float},
        {"FPSPlayer", "invulnerable", Kind::Bool},
        {"FPSPlayer", "WeaponBehaviorComponent", Kind::Component, Kind::None, "WeaponBehavior"},
        {"WeaponBehavior", "ammo", Kind::Int},
        {"WeaponBehavior", "weaponDropObj", Kind::Template},
        {"WeaponBehavior", "spot", Kind::Component, Kind::None, "Light"},
        {"WeaponBehavior", "gunAnglesTarget", Kind::Vec3},
        {"Ironsights", "switchMove", Kind::Float},
        {"CameraControl", "CameraAnglesAnim", Kind::Vec3},
        {"FPSRigidBodyWalker", "inputY", Kind::Float},
        {"AI", "waypointGroup", Kind::Component, Kind::None, "WaypointGroup"},
        {"AI", "factionNum", Kind::Int},
        {"CharacterDamage", "onDie", Kind::Bindings},
        {"NPCRegistry", "Npcs", Kind::List, Kind::Component, "AI"},
        {"ExplosiveObject", "healthFiller", Kind::Component, Kind::None, "Image"},
        {"PlayerWeapons", "weaponOrder", Kind::List, Kind::Entity},
        {"PlayerWeapons", "weaponBehaviors", Kind::List, Kind::Component, "WeaponBehavior"},
        {"PlayerWeapons", "aSources", Kind::List, Kind::Component, "AudioSource"},
        {"PlayerWeapons", "waterMuzzleFlashColor", Kind::Color},
        {"PlayerWeapons", "switchTime", Kind::Float},
        {"InputControl", "selectWeap9Press", Kind::Bool},
        {"InputControl", "moveInput", Kind::Vec2},
        {"InputControl", "xbdpDstate", Kind::Bool},
        {"LocationDamageModified", "AIComponent", Kind::Component, Kind::None, "AI"},
        {"WeaponBehaiourExtension", "lowerRight", Kind::Entity},
        {"CamAndWeapAnimsEntry", "weapAngleAnim", Kind::Vec3},
        {"MultiDimensionalIntEntry", "NpcDelay", Kind::List, Kind::Float},
        {"MultiDimensionalIntEntry", "NpcTypes", Kind::List, Kind::Template},
        {"MultiDimensionalWeaponsEntry", "shellEjectPos", Kind::Entity},
        {"MyStoreHandler", "costOfProduct", Kind::List, Kind::Int},
        {"MyStoreHandler", "videoReward", Kind::Int},
        {"SoundManager_Script", "volumeSilder", Kind::Component, Kind::None, "Slider"},
        {"SoundManager_Script", "ThunderStorm", Kind::Asset},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field);
        auto comp = make(c.type);
        ASSERT_NE(comp, nullptr);
        auto f = findField(*comp, c.field);
        // The lookup gives an optional, so it must be known to hold a field before the checks
        // below read it.
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->kind, c.kind) << kindName(f->kind);
        // A row's element is compared for lists alone. For wayPoints of Level_EventHandler three
        // things must match: the kind List, the element Component and the component type
        // WaypointGroup.
        if (c.kind == Kind::List) {
            EXPECT_EQ(f->element, c.element) << kindName(f->element);
        }
        // Null when the row leaves it out, as for fields that refer to no component.
        if (c.refType) {
            EXPECT_EQ(f->componentType.name, c.refType);
        }
    }
}

// Sound fields hold clips: the data names them as clips, and the default value is a clip too.
TEST(GameSkeletonFields, SoundFieldsAreClips) {
    for (const char* type : kGameTypes) {
        auto comp = make(type);
        ASSERT_NE(comp, nullptr);
        // Goes through all the fields that a type lists and needs no table, so a sound field added
        // later is checked without a new row.
        for (const auto& [name, ref] : listFields(*comp)) {
            // A list has the kind List whatever its elements are, so lists of assets are passed
            // over here as well.
            if (ref.kind != Kind::Asset) continue;
            SCOPED_TRACE(std::string(type) + "." + name);
            EXPECT_EQ(ref.assetKind, "clip");
            // Reads the value through the field's own getter. Nothing has been assigned since the
            // component was made, so this is the default.
            const Value v = ref.get(ref.target);
            // as<Asset>() gives a pointer that is null when the value holds another type, so it is
            // checked before the next line reads through it.
            ASSERT_NE(v.as<Asset>(), nullptr);
            EXPECT_EQ(v.as<Asset>()->kind, "clip");
        }
    }
}

// One expected operation. Because sequence defaults to false, a row that leaves it out still makes
// a claim: the operation must not start a sequence.
struct OpCase {
    const char* type;
    const char* op;
    std::vector<Kind> params;
    bool sequence = false;
};

TEST(GameSkeletonOperations, BindableAndCalledOperationsTakeTheirArguments) {
    // Arguments are given by kind and in call order. ApplyDamage, for instance, takes a float, an
    // entity and a bool, and SelectWeapon takes an int and two bools and starts a sequence.
    const OpCase cases[] = {
        {"Gameplay_Script_Handler", "pause_game_play", {}},
        {"Gameplay_Script_Handler", "level_complete_dailoug", {}},
        {"Gameplay_Script_Handler", "levelComplete_FailStatus", {Kind::Bool}},
        {"Gameplay_Script_Handler", "delayedLevelStatusFail", {Kind::Bool}, true},
        {"Gameplay_Script_Handler", "disable_game_play_buttons_on_start", {Kind::Float}, true},
        {"Gameplay_Script_Handler", "delayedAIEnabler", {Kind::Component}, true},
        {"Gameplay_Script_Handler", "UpdateTotalKills", {Kind::Int, Kind::Int}},
        {"Gameplay_Script_Handler", "objective_text", {Kind::String}},
        {"Gameplay_Script_Handler", "GetYRotation", {}},
        {"Gameplay_Script_Handler", "cutSceneSkipButton", {}, true},
        {"Level_EventHandler", "delayedStartLevel", {}, true},
        {"Level_EventHandler", "CompletedAllTargets", {}},
        {"Level_EventHandler", "EnemiesKilled", {}},
        {"FPSPlayer", "ApplyDamage", {Kind::Float, Kind::Entity, Kind::Bool}},
        {"FPSPlayer", "Die", {}},
        {"WeaponBehavior", "CancelWeaponPull", {Kind::Bool}},
        {"WeaponBehavior", "Reload", {}, true},
        {"PlayerWeapons", "SelectWeapon", {Kind::Int, Kind::Bool, Kind::Bool}, true},
        {"PlayerWeapons", "DropWeapon", {Kind::Int}},
        {"InputControl", "AccelerateInput", {Kind::Float}},
        {"WeaponBehaiourExtension", "EnableMeshRenderer", {Kind::Int}},
        {"MyStoreHandler", "assignCoinsPerLevel", {Kind::Int}},
        {"MyStoreHandler", "buyProduct", {Kind::Int}},
        {"SoundManager_Script", "playMusic_Sound", {Kind::Asset}},
        {"SoundManager_Script", "set_AudioListinerMusic", {Kind::Float}},
        {"SoundManager_Script", "changeMusic_Vol", {}},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.op);
        auto comp = make(c.type);
        ASSERT_NE(comp, nullptr);
        auto op = findOperation(*comp, c.op);
        ASSERT_TRUE(op.has_value());
        // Compares the whole lists, so a missing, extra or swapped parameter fails, and an empty
        // list demands an operation without arguments.
        EXPECT_EQ(op->params, c.params);
        EXPECT_EQ(op->startsSequence, c.sequence);
    }
}

TEST(GameSkeletonWeaponIds, EveryIdHasItsOwnSlotAndTheKeyItReads) {
    // Collects the slots over all ids; a slot that is already in the set means that two ids claim
    // the same one.
    std::set<int> slots;
    for (int id = 0; id < kWeaponIdCount; ++id) {
        SCOPED_TRACE(id);
        const WeaponIdRow* row = weaponIdRow(id);
        ASSERT_NE(row, nullptr);
        // The row found for an id must carry that same id, which catches table rows that are out
        // of order.
        EXPECT_EQ(row->weaponId, id);
        EXPECT_TRUE(slots.insert(row->slot).second) << "slot " << row->slot << " used twice";
        // Together these three checks limit a weapon to the slots from 1 to kMinWeaponSlots - 1,
        // leaving out the grenade's. An inventory with the minimum number of slots therefore has a
        // place for each id.
        EXPECT_NE(row->slot, kGrenadeSlot);
        EXPECT_GT(row->slot, 0);  // slot 0 is empty-handed
        EXPECT_LT(row->slot, kMinWeaponSlots);
    }
    // Ids 5, 6 and 7 share one key; only 5 writes it.
    EXPECT_EQ(ammoKey(*weaponIdRow(0)), "CurrWeap_Ammo1");
    // The number in the key does not simply follow the id: id 0 reads the key ending in 1, but id
    // 7 reads the one ending in 6, the key it shares with 5 and 6.
    EXPECT_EQ(ammoKey(*weaponIdRow(7)), "CurrWeap_Ammo6");
    // If several ids wrote the shared key, the last one saved would overwrite the others' count.
    EXPECT_TRUE(weaponIdRow(5)->savesAmmo);
    EXPECT_FALSE(weaponIdRow(6)->savesAmmo);
    // The number is appended as it is, with no offset: 3 gives WeaponNumber3, unlike the ammo key
    // of id 0, which ends in 1.
    EXPECT_EQ(composedKey(MyGameConstants::weapon, 3), "WeaponNumber3");
    // One below the range, one just past id 7 and one far outside. The lookup answers these with
    // null, so code that takes an id from saved data has to check the result.
    for (int bad : {-1, 8, 100}) EXPECT_EQ(weaponIdRow(bad), nullptr) << bad;
}

TEST(GameSkeletonModes, SceneFlagsTellTheModeAndItsLabels) {
    struct Case {
        bool story, survival;
        GameMode mode;
        const char* outcomeLabel;
        const char* unlockKey;
    };
    // All four combinations of the two flags. Survival wins when both are set, so the last two
    // rows expect the same mode and labels, and the story flag matters only while survival is off.
    const Case cases[] = {
        {false, false, GameMode::Levels, "Compaign_Mode_", "unlockLevel"},
        {true, false, GameMode::Missions, "Story_Mode_", "unlockMissions"},
        {false, true, GameMode::Survival, "Survival_Mode_", ""},
        {true, true, GameMode::Survival, "Survival_Mode_", ""},
    };
    for (const Case& c : cases) {
        // Names the case by its two flags as digits, so a failure with story on and survival off
        // shows up as 10.
        SCOPED_TRACE(std::to_string(c.story) + std::to_string(c.survival));
        const GameMode mode = gameModeOf(c.story, c.survival);
        EXPECT_EQ(mode, c.mode);
        // The labels are looked up from the mode that was returned, not from the expected one, so
        // a wrong mode usually shows up here as well.
        EXPECT_EQ(gameModeInfo(mode).outcomeLabel, c.outcomeLabel);
        EXPECT_EQ(gameModeInfo(mode).unlockKey, c.unlockKey);
    }
}

}  // namespace
