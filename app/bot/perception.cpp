#include "app/bot/perception.h"

#include <cstdlib>
#include <span>

#include "app/bot/census.h"
#include "framework/FPSPlayer.h"
#include "framework/WeaponBehavior.h"
#include "level/Gameplay_Script_Handler.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "weapons/PlayerWeapons.h"
#include "weapons/VideoForAmmoAndGrenade.h"

namespace cf::bot {

namespace {

// Calls `f` on each member of `refs` still alive, without the list `live` makes: the senses look at
// every kind every frame.
template <class T, class F>
void eachLive(const std::vector<Ref<T>>& refs, F&& f) {
    for (const Ref<T>& r : refs) {
        if (T* t = r.get()) f(*t);
    }
}

bool isCharacter(const Entity* e) {
    for (; e; e = e->parent()) {
        if (e->get<CharacterDamage>() || e->get<FPSPlayer>()) return true;
    }
    return false;
}

}  // namespace

// ---- the probe
// -------------------------------------------------------------------------------------------------

void WorldProbe::at(PhysicsWorld& world, const Entity* self, glm::vec3 eye, glm::vec3 pos) {
    world_ = &world;
    self_ = self;
    eye_ = eye;
    pos_ = pos;
}

bool WorldProbe::sees(glm::vec3 point, const Entity& who) {
    return inSight(*world_, eye_, point, who, self_);
}

bool WorldProbe::blocked(glm::vec3 eye, glm::vec3 point, const Entity* past) {
    const glm::vec3 d = point - eye;
    const float len = glm::length(d);
    if (len < 1e-3f) return false;
    const Entity* ignore[] = {past, self_};
    const auto hit = world_->raycast(eye, d, len, std::span<const Entity* const>(ignore));
    return hit && hit->distance < len - 0.05f && !isCharacter(&hit->collider->entity());
}

// The ground is the level's mesh, built at the level's load: nothing to lay.
void WorldProbe::layGround() {}

bool WorldProbe::walkable(glm::vec3 p) {
    return ways_.walkable(p);
}

std::vector<glm::vec3> WorldProbe::path(glm::vec3 from, glm::vec3 to) {
    return ways_.path(from, to);
}

// ---- the senses
// ------------------------------------------------------------------------------------------------

const View* Senses::look(const Engine& engine, Census& census, const Entity* held, double levelStart,
                         bool survival) {
    FPSPlayer* me = FPSPlayer::fps_script.get();
    census.refresh(engine);
    const CameraControl* cam = me ? census.camera.get() : nullptr;
    PhysicsWorld* world = physicsWorld();
    if (!me || !cam || !world || !me->entity().activeInHierarchy() || me->hitPoints <= 0) return nullptr;
    // A fresh view in the last one's lists; the arrivals are a memory and stay.
    std::vector<Foe> foes = std::move(view_.foes);
    std::vector<Mark> marks = std::move(view_.marks);
    std::vector<glm::vec3> allies = std::move(view_.allies);
    std::vector<glm::vec3> pickups = std::move(view_.pickups);
    std::vector<glm::vec3> arrivals = std::move(view_.arrivals);
    view_ = View{};
    View& v = view_;
    foes.clear();
    marks.clear();
    allies.clear();
    pickups.clear();
    v.foes = std::move(foes);
    v.marks = std::move(marks);
    v.allies = std::move(allies);
    v.pickups = std::move(pickups);
    v.arrivals = std::move(arrivals);
    const Entity& body = me->entity();
    v.now = engine.time().realTime;
    v.levelStart = levelStart;
    v.frame = engine.time().frameCount;
    v.smoothDelta = engine.time().smoothDelta;
    v.survival = survival;
    v.self = &body;
    v.pos = body.position();
    v.eye = cam->entity().position();
    v.forward = body.forward();
    const glm::vec3 angles = cam->entity().eulerAngles();
    v.look = Look{wrapDegrees(angles.y), wrapDegrees(angles.x)};
    v.bodyYaw = body.eulerAngles().y;
    v.sensitivity = cam->sensitivity;
    v.held = held;
    probe_.at(*world, &body, v.eye, v.pos);

    // Health as the HUD shows it.
    v.health = me->hitPoints;
    if (lastHealth_ >= 0 && me->hitPoints < lastHealth_) {
        v.harm = lastHealth_ - me->hitPoints;
        lastHurt_ = v.now;
    }
    lastHealth_ = me->hitPoints;
    v.hurtAt = lastHurt_;

    // The weapon in hand, as its picture on screen tells: bare hands, a grenade or a bomb are no gun.
    const Entity* root = me->weaponObj.get();
    const PlayerWeapons* pw = root ? root->get<PlayerWeapons>() : nullptr;
    const Entity* inHand = pw && pw->currentWeapon >= 0 && size_t(pw->currentWeapon) < pw->weaponOrder.size()
                               ? pw->weaponOrder[size_t(pw->currentWeapon)].get()
                               : nullptr;
    if (inHand) v.handName = inHand->name();
    const bool gun = inHand && v.handName != "Unarmed" && v.handName != "Grenade" && v.handName != "Bomb";
    v.hand.slot = pw ? pw->currentWeapon : -1;
    if (const WeaponBehavior* w = gun ? inHand->get<WeaponBehavior>() : nullptr) {
        v.hand.gun = true;
        v.hand.clip = w->bulletsPerClip > 0 ? w->bulletsLeft : w->ammo;
        v.hand.reserve = w->ammo;
        v.hand.clipSize = w->bulletsPerClip;
        v.hand.maxReserve = w->maxAmmo;
        v.hand.reloading = w->reloadingNow();
        v.hand.semiAuto = w->semiAuto;
    }
    // Grenades carried. The HUD's count is not kept up in survival (it shows the count the level began
    // with), so the count is the one the grenade in the offhand slot has, as the weapon readout has it.
    const WeaponBehavior* grenade = pw ? pw->GrenadeWeaponBehaviorComponent.get() : nullptr;
    v.grenades = grenade && grenade->haveWeapon ? grenade->ammo : -1;
    v.grenadeInHand = pw && pw->pullGrenadeState && !pw->grenadeThrownState;
    v.canWalk = touchInput().shown("Joystick Move X");

    lookAtFoes(v, census, *world);
    lookAtPlaces(v, census);
    lookAtShop(v, census);
    // The level places the player a second after it loads; where he then stands is the way back (known
    // from the moment after).
    v.spawn = spawn_;
    if (!spawn_ && v.now - levelStart > 3.0) spawn_ = v.pos;
    return &v;
}

// The foes: where they stand, and whether each can shoot the bot from there (its eyes reach the bot's
// body) and the bot it; the marks; the allies, kept out of the line of fire.
void Senses::lookAtFoes(View& v, const Census& census, PhysicsWorld& world) {
    eachLive(census.people, [&](const CharacterDamage& c) {
        const Entity& e = c.entity();
        if (!e.activeInHierarchy() || c.dead() || c.hitPoints <= 0) return;
        Foe f;
        f.body = &e;
        f.pos = e.position();
        f.distance = glm::length(f.pos - v.pos);
        f.hp = c.hitPoints;
        if (f.distance < kLookRange) {
            f.looked = true;
            f.seesMe = inSight(world, f.eye(), v.pos + glm::vec3(0, kBodyAim, 0), *v.self, &e);
            f.seen = inSight(world, v.eye, f.pos + glm::vec3(0, kBodyAim, 0), e, v.self);
        }
        v.foes.push_back(f);
        // Where soldiers were first seen to stand: the waves come from there again.
        if (firstSeen_.insert(f.body).second) v.arrivals.push_back(f.pos);
    });
    eachLive(census.things, [&](const ExplosiveObject& x) {
        const Entity& e = x.entity();
        if (e.activeInHierarchy() && !x.detonated && x.hitPoints > 0)
            v.marks.push_back(Mark{&e, e.position(), x.hitPoints});
    });
    eachLive(census.friends, [&](const CharacterDamage& c) {
        const Entity& e = c.entity();
        if (e.activeInHierarchy() && !c.dead()) v.allies.push_back(e.position() + glm::vec3(0, 1.0f, 0));
    });
}

// The weapons lying about, and the objectives: a planted bomb, a planting site shown, an exit zone or a
// prisoner to free (both reached by walking in).
void Senses::lookAtPlaces(View& v, const Census& census) {
    auto pickup = [&](const Component& p) {
        if (p.entity().activeInHierarchy()) v.pickups.push_back(p.entity().position());
    };
    eachLive(census.guns, pickup);
    eachLive(census.boxes, pickup);
    eachLive(census.bombs, [&](const BombPlantedScript& b) {
        if (b.isActiveAndEnabled()) v.bomb = b.entity().position();
    });
    const PlantingTrigger* site = nullptr;
    eachLive(census.sites, [&](const PlantingTrigger& t) {
        if (t.entity().activeInHierarchy()) site = &t;
    });
    if (site) {
        v.site = site->entity().position();
        const Entity* button = site->bombPlantingBtn.get();
        v.plantButton = button && button->activeInHierarchy();
    }
    auto exit = [&](const Behaviour& t) {
        if (t.isActiveAndEnabled()) v.exit = t.entity().position();
    };
    eachLive(census.exits, exit);
    eachLive(census.rescues, exit);
}

// The in-level shop's buttons, whether it is up, and whether a video asked for is on its way (it pays only
// into an open shop).
void Senses::lookAtShop(View& v, const Census& census) {
    const Gameplay_Script_Handler* gsh = Gameplay_Script_Handler::gsh.get();
    if (gsh) {
        if (const Text* t = gsh->granadeText.get()) v.shop.grenadesShown = std::atoi(t->text.c_str());
        const Entity* shop = gsh->buyAmmo.get();
        const auto* video = shop ? shop->get<VideoForAmmoAndGrenade>() : nullptr;
        v.shop.videoPending = video && (video->rewardedAmmoClicked || video->rewardedGrenadeClicked);
    }
    eachLive(census.buttons, [&](Button& b) {
        if (pathEndsWith(b.entity(), "/BuyAmmo/Close")) {
            if (b.clickable()) v.shop.close = &b;
            return;
        }
        const bool ammoButton = pathEndsWith(b.entity(), "/BuyAmmo/VideoAmmo");
        if (!ammoButton && !pathEndsWith(b.entity(), "/BuyAmmo/VideoGrenade")) return;
        if (b.entity().activeInHierarchy()) v.shop.shown = true;
        if (b.clickable()) (ammoButton ? v.shop.videoAmmo : v.shop.videoGrenade) = &b;
    });
}

}  // namespace cf::bot
