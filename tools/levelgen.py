#!/usr/bin/env python3
"""Writes the gameplay scenes of the shipped game from short level descriptions.

    tools/levelgen.py            write content/ from tools/levels.json and tools/tables.json
    tools/levelgen.py --check    exit 1, naming each file, when content/ differs from what would be written

What it writes: the gameplay shell template (player rig, weapons, interface), the actor and prop templates,
the two environment sets, the levels-mode scene (build index 2) and the missions-mode scene (5). Standard
library only, and the same bytes on every run: the placement draws come from a generator seeded by the
level number.
"""
import argparse
import json
import math
import random
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TOOLS = ROOT / "tools"
CONTENT = ROOT / "content"

LEVEL_COUNT = 25
# Rules the gameplay scripts tie to a level number; the content must give each of them something to act on.
RAIN = {2, 7, 8}
CAPTAIN = {8, 12, 14, 15, 23}
GENERAL = {8, 14}  # a non-captain death sends the general on a new route here
FACTION1_FAIL = {9, 13, 22}
ALLIES_STAY = {9, 12, 15, 22, 23}
WAVES = {5, 6, 10, 16, 20, 21}
POW = {3, 24}
FOG = {8, 9, 12, 13, 14, 15, 19, 22, 23, 25}
BOTH_SETS = {4, 9, 17, 19, 25}

# Where the two environment sets stand: side by side, so that a scene with both active has room for each.
WINTER_ORIGIN = (-120.0, 0.0)
CITY_ORIGIN = (120.0, 0.0)
SET_HALF = 90.0


# ---------------------------------------------------------------------------------------------- helpers

def comp(type_, enabled=None, **fields):
    c = {"type": type_}
    if enabled is not None:
        c["enabled"] = enabled
    if fields:
        c["fields"] = fields
    return c


def ent(name, components=None, children=None, active=None, tag=None, position=None, rotation=None, scale=None,
        keep=None):
    e = {"name": name}
    if tag is not None:
        e["tag"] = tag
    if active is not None:
        e["active"] = active
    if position is not None:
        e["position"] = [rnd(v) for v in position]
    if rotation is not None:
        e["rotation"] = [rnd(v) for v in rotation]
    if scale is not None:
        e["scale"] = [rnd(v) for v in scale]
    if keep:
        e["keepAcrossLoads"] = True
    if components:
        e["components"] = components
    if children:
        e["children"] = children
    return e


# Unit boxes centred on their entity: placed with their feet on the ground (the ground itself below it).
BOX_PROPS = {"Building", "Ruin", "Hut", "SnowBank", "Wall", "Crate", "Sandbags"}


def inst(template, name=None, position=None, rotation=None, scale=None, active=None, overrides=None):
    kind = template.rsplit("/", 1)[-1]
    if template.startswith("templates/props/") and scale is not None and position is not None:
        if kind in BOX_PROPS:
            position = (position[0], position[1] + scale[1] / 2, position[2])
        elif kind == "Ground":
            position = (position[0], position[1] - scale[1] / 2, position[2])
    e = {"template": template}
    if name is not None:
        e["name"] = name
    if active is not None:
        e["active"] = active
    if position is not None:
        e["position"] = [rnd(v) for v in position]
    if rotation is not None:
        e["rotation"] = [rnd(v) for v in rotation]
    if scale is not None:
        e["scale"] = [rnd(v) for v in scale]
    if overrides:
        e["overrides"] = overrides
    return e


def override(path="", type_=None, active=None, enabled=None, **fields):
    o = {"path": path} if path else {}
    if active is not None:
        o["active"] = active
    if type_ is not None:
        o["type"] = type_
        if enabled is not None:
            o["enabled"] = enabled
        if fields:
            o["fields"] = fields
    return o


def call(target, op, arg=None):
    b = {"target": target, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


def rnd(v):
    v = round(float(v), 2)
    return int(v) if v == int(v) else v


def mesh(shape, color):
    """What the renderer draws of an entity: a primitive of the given colour, scaled by the entity."""
    return comp("MeshRenderer", primitive=shape, color=color) if HAS_MESH_RENDERER else None


def visual(name, shape, color, position=(0, 0, 0), scale=(1, 1, 1), rotation=None):
    """A child that only carries a drawn shape, where the shape's centre or size differs from its owner's."""
    if not HAS_MESH_RENDERER:
        return None
    return ent(name, position=position, rotation=rotation, scale=scale, components=[mesh(shape, color)])


def block(template, name, x, z, scale, yaw=None):
    """A unit box prop standing on the ground: its centre is half its height up."""
    return inst(template, name, position=(x, scale[1] / 2, z), rotation=(0, yaw, 0) if yaw is not None else None,
                scale=scale)


def some(*components):
    return [c for c in components if c is not None]


HAS_MESH_RENDERER = False


# ---------------------------------------------------------------------------------------------- templates

def prop_templates():
    """Static scenery: a unit box of each kind, scaled where it is placed."""
    out = {}

    def box(name, color, tag="Untagged"):
        return ent(name, tag=tag, components=some(comp("BoxCollider", size=[1, 1, 1]), mesh("box", color)))

    out["templates/props/Ground"] = box("Ground", "#8a8f80")
    out["templates/props/Building"] = box("Building", "#9a9289")
    out["templates/props/Ruin"] = box("Ruin", "#5a534c")
    out["templates/props/Hut"] = box("Hut", "#6d5a45")
    out["templates/props/SnowBank"] = box("SnowBank", "#e8eef2")
    out["templates/props/Wall"] = box("Wall", "#7c7468")
    out["templates/props/Crate"] = box("Crate", "#8b6b3e")
    out["templates/props/Sandbags"] = box("Sandbags", "#a89870")
    out["templates/props/Tree"] = ent("Tree", components=[
        comp("CapsuleCollider", center=[0, 2, 0], radius=0.35, height=4)], children=some(
        visual("Trunk", "cylinder", "#5b4630", (0, 2, 0), (0.7, 2, 0.7)),
        visual("Crown", "sphere", "#2f5d34", (0, 4.2, 0), (2.4, 2.4, 2.4))))
    out["templates/props/Lamp"] = ent("Lamp", components=[
        comp("BoxCollider", size=[0.2, 5, 0.2], center=[0, 2.5, 0])], children=some(
        visual("Post", "cylinder", "#3c3c3c", (0, 2.5, 0), (0.2, 2.5, 0.2)),
        visual("Light", "sphere", "#fff2c0", (0, 5.1, 0), (0.5, 0.5, 0.5))))
    return out


def soldier_template():
    """An enemy soldier; a level sets its faction-2 fighting figures, route and death binding per instance."""
    return ent("Soldier", tag="NPC", components=some(
        comp("CapsuleCollider", center=[0, 0.9, 0], radius=0.35, height=1.8),
        comp("RigidBody", mass=70, isKinematic=True, freezeRotation=True),
        comp("CharacterDamage", hitPoints=100, bodyRemovalTime=8),
        comp("AI", factionNum=2, CharacterDamageComponent=".#CharacterDamage", walkSpeed=2, runSpeed=3.6,
             sightRange=30, attackRange=18, fireRate=1.0, shotDamage=4, accuracy=0.4, fireSnd="enemyShot"),
        comp("AudioSource", playOnAwake=False, spatialBlend=1)),
        children=some(visual("Body", "capsule", "#5b6b3a", (0, 0.8, 0), (0.7, 0.8, 0.7)),
                      ent("Head", position=(0, 1.65, 0), scale=(0.32, 0.32, 0.32), components=some(
            comp("SphereCollider", radius=0.5),
            comp("LocationDamageModified", AIComponent="..#AI", isHeadShot=True),
            mesh("sphere", "#c9a27e")))))


def ally_template():
    """A friendly soldier (faction 1) who follows the player; "Allies" in the name keeps wave counts apart."""
    return ent("Allies_Soldier", tag="NPC", components=some(
        comp("CapsuleCollider", center=[0, 0.9, 0], radius=0.35, height=1.8),
        comp("RigidBody", mass=70, isKinematic=True, freezeRotation=True),
        comp("CharacterDamage", hitPoints=150, bodyRemovalTime=8),
        comp("AI", factionNum=1, followPlayer=True, CharacterDamageComponent=".#CharacterDamage", walkSpeed=2.2,
             runSpeed=4, sightRange=35, attackRange=22, fireRate=0.8, shotDamage=8, accuracy=0.5,
             fireSnd="allyShot"),
        comp("AudioSource", playOnAwake=False, spatialBlend=1)),
        children=some(visual("Body", "capsule", "#3a5b7a", (0, 0.8, 0), (0.7, 0.8, 0.7)),
                      ent("Head", position=(0, 1.65, 0), scale=(0.32, 0.32, 0.32), components=some(
            comp("SphereCollider", radius=0.5),
            comp("LocationDamageModified", AIComponent="..#AI", isHeadShot=True),
            mesh("sphere", "#c9a27e")))))


def turret_template():
    """An anti-air gun: a counted target whose wreck replaces it when it blows up."""
    return ent("Turret", components=some(
        comp("ExplosiveObject", isAntiAirTerrot=True, hitPoints=300, damageDelay=0.1, blastRadius=4,
             explosionDamage=30, blastForce=6, healthFiller="HealthCanvas/Bar/Fill#Image", destructiveObj="Wreck",
             renderers=["Body", "Barrel"], explosionSnd="explosion"),
        comp("AudioSource", playOnAwake=False, spatialBlend=1)),
        children=[
            ent("Body", position=(0, 0.8, 0), scale=(2.2, 1.6, 2.2), components=some(
                comp("BoxCollider", size=[1, 1, 1]), mesh("box", "#4a5040"))),
            ent("Barrel", position=(0, 1.9, 0.8), rotation=(55, 0, 0), scale=(0.3, 1.2, 0.3),
                components=some(comp("BoxCollider", size=[1, 2, 1]), mesh("cylinder", "#2e322a"))),
            ent("HealthCanvas", position=(0, 3, 0), children=[
                ent("Bar", children=[ent("Fill", components=[comp("Image", picture="healthBar")])])]),
            ent("Wreck", active=False, position=(0, 0.3, 0), scale=(2.4, 0.6, 2.4), components=some(
                comp("BoxCollider", size=[1, 1, 1]), mesh("box", "#241f1b"))),
        ])


def pickup_templates(weapons):
    out = {}
    for w in weapons:
        out["templates/pickups/" + w["entity"]] = ent(w["entity"] + "Pickup", tag="Pickup", components=some(
            comp("BoxCollider", isTrigger=True, size=[1.2, 1, 1.2], center=[0, 0.5, 0]),
            comp("WeaponPickup", weaponNumber=w["slot"])), children=some(
            visual("Case", "box", "#c8a040", (0, 0.2, 0), (1, 0.4, 0.4))))
    out["templates/pickups/Ammo"] = ent("AmmoPickup", tag="Pickup", components=some(
        comp("BoxCollider", isTrigger=True, size=[1, 1, 1], center=[0, 0.5, 0]),
        comp("AmmoPickup", weaponNumber=3, ammoToAdd=60)), children=some(
        visual("Case", "box", "#507040", (0, 0.25, 0), (0.6, 0.5, 0.4))))
    return out


def weapon_entity(name, slot, stats, owned, kind="gun"):
    f = {
        "haveWeapon": owned,
        "WeaponAnimatorComponent": ".#AnimationController",
        "CameraAnimatorComponent": "../../CameraRig/MainCamera#AnimationController",
        "readySnd": "weaponReady",
    }
    if kind == "gun":
        f.update(ammo=stats.get("startAmmo", 0) if owned else 0, bulletsLeft=stats["clip"],
                 bulletsPerClip=stats["clip"], bulletsToReload=stats["clip"], maxAmmo=stats["maxAmmo"],
                 damage=stats["damage"], fireRate=stats["fireRate"], range=stats["range"], spread=stats["spread"],
                 pellets=stats["pellets"], reloadTime=stats["reloadTime"], zoomFov=stats["zoomFov"],
                 fireSnd=stats["shot"], reloadSnd=stats["reload"])
    elif kind == "hands":
        f.update(ammo=0, bulletsLeft=0, bulletsPerClip=0, bulletsToReload=0, maxAmmo=0, damage=15, cycleSelect=True)
    elif kind == "grenade":
        f.update(ammo=0, bulletsLeft=1, bulletsPerClip=1, bulletsToReload=1, maxAmmo=99, damage=0,
                 cycleSelect=False, droppable=False, addsToTotalWeaps=False, fireOnRelease=True,
                 projectileObj="templates/props/GrenadeShell")
    elif kind == "bomb":
        f.update(ammo=1, bulletsLeft=1, bulletsPerClip=1, bulletsToReload=1, maxAmmo=1, damage=0,
                 cycleSelect=False, droppable=False, addsToTotalWeaps=False)
    return ent(name, active=False, components=[comp("WeaponBehavior", **f), comp("AnimationController")])


PISTOL = {"clip": 12, "maxAmmo": 240, "damage": 16, "fireRate": 0.25, "range": 80, "spread": 0.8, "pellets": 1,
          "reloadTime": 1.2, "zoomFov": 50, "shot": "shotPistol", "reload": "reloadPistol", "startAmmo": 60}


def grenade_shell():
    return ent("GrenadeShell", components=some(
        comp("SphereCollider", radius=0.08),
        comp("RigidBody", mass=0.4),
        comp("ExplosiveObject", hitPoints=1, damageDelay=2.5, blastRadius=6, explosionDamage=120, blastForce=10,
             detonateOnStart=True, explosionSnd="explosion"),
        comp("AudioSource", playOnAwake=False, spatialBlend=1),
        mesh("sphere", "#3d4a2a")))


def shell_template(weapons):
    """Everything a gameplay scene has besides its levels and scenery: the controller, player and interface."""
    by_slot = {w["slot"]: w for w in weapons}
    order = []
    names = {0: "Unarmed", 1: "Pistol", 8: "Grenade", 11: "Bomb"}
    rig_weapons = []
    for slot in range(12):
        if slot == 0:
            rig_weapons.append(weapon_entity("Unarmed", 0, None, False, "hands"))
        elif slot == 1:
            rig_weapons.append(weapon_entity("Pistol", 1, PISTOL, True))
        elif slot == 8:
            rig_weapons.append(weapon_entity("Grenade", 8, None, True, "grenade"))
        elif slot == 11:
            rig_weapons.append(weapon_entity("Bomb", 11, None, True, "bomb"))
        else:
            w = dict(by_slot[slot])
            w["startAmmo"] = 90
            names[slot] = w["entity"]
            rig_weapons.append(weapon_entity(w["entity"], slot, w, slot == 3))
        order.append(names[slot])

    def button(name, op, arg=None, picture="button", label=None):
        children = [ent("Label", components=[comp("Text", text=label)])] if label else None
        return ent(name, components=[comp("Image", picture=picture), comp("Button", onClick=[
            call(up(name_depth[0]) + "#Gameplay_Script_Handler", op, arg)])], children=children)

    def up(depth):
        return "/".join([".."] * depth)

    name_depth = [3]

    def dialog(name, title, buttons, extra=None, picture="dialog"):
        name_depth[0] = 3
        kids = [ent("Title", components=[comp("Text", text=title)])]
        kids += [button(*b) for b in buttons]
        kids += extra or []
        return ent(name, active=False, components=[comp("Image", picture=picture)], children=kids)

    def objective(name, title, op):
        return ent(name, active=False, components=[comp("Image", picture="dialog")], children=[
            ent("Title", components=[comp("Text", text=title)]),
            ent("Panel", children=[
                ent("Text", components=[comp("Text")]),
                ent("Ok", components=[comp("Image", picture="buttonOk"), comp("Button", onClick=[
                    call("../../../..#Gameplay_Script_Handler", op)])]),
            ]),
        ])

    canvas = ent("Canvas", components=[comp("Canvas")], children=[
        ent("Loading", active=False, components=[comp("Image", picture="loadingBackground")], children=[
            ent("Text", components=[comp("Text", text="加载中……")])]),
        objective("Objective", "任务目标", "Ok_dailoug_pressed"),
        objective("SecObjective", "新的目标", "Ok_dailoug_pressedSec"),
        ent("GP1", active=False, children=[
            ent("Joystick", components=[comp("Image", picture="joystick")]),
            ent("Sprint", components=[comp("Image", picture="iconSprint")])]),
        ent("GP2", active=False, children=[
            ent("Grenade", components=[comp("Image", picture="iconGrenade")], children=[
                ent("Count", components=[comp("Text", text="0")])]),
            ent("Fire", components=[comp("Image", picture="iconFire")]),
            ent("Ammo", components=[comp("Text")])]),
        ent("GP3", active=False, children=[
            ent("PauseButton", components=[comp("Image", picture="iconPause"), comp("Button", onClick=[
                call("../../..#Gameplay_Script_Handler", "pause_game_play")])])]),
        ent("TargetBG", active=False, components=[comp("Image", picture="panel")], children=[
            ent("Kills", components=[comp("Text")])]),
        ent("HealthBG", active=False, components=[comp("Image", picture="panel")], children=[
            ent("Health", components=[comp("Text")]), ent("Health2", components=[comp("Text")])]),
        ent("Skip", active=False, components=[comp("Image", picture="buttonSkip"), comp("Button", onClick=[
            call("../..#Gameplay_Script_Handler", "skipButtonPressed")])]),
        dialog("Pause", "暂停", [("Resume", "resume_game_play", None, "button", "继续"),
                                 ("Restart", "restart_game_play", None, "button", "重新开始"),
                                 ("Home", "home", None, "button", "主菜单")]),
        dialog("LevelFail", "任务失败", [("Restart", "restart_game_play", None, "button", "重新开始"),
                                      ("Home", "home", None, "button", "主菜单"),
                                      ("Store", "GoingToStore", None, "button", "商店")],
               picture="dialogFail"),
        dialog("LevelComplete", "任务完成", [("Next", "next_button_pressed", None, "button", "下一关"),
                                         ("Home", "home", None, "button", "主菜单"),
                                         ("Store", "GoingToStore", None, "button", "商店"),
                                         ("DoubleCash", "Double_Cash_Reward", None, "buttonVideo", "双倍金币")],
               extra=[ent("Cash", components=[comp("Text")]),
                      ent("Stars", components=[comp("Image", picture="stars3")]),
                      ent("AnimationCash", active=False, components=[
                          comp("AudioSource", clip="coins", playOnAwake=False),
                          comp("KeyframeAnimation", clip="cashBurst", length=1,
                               events=[call(".#AudioSource", "play")], eventTimes=[0])])],
               picture="dialogComplete"),
        dialog("RateUs", "喜欢这款游戏吗？", [("Rate", "rateUSButton", None, "button", "评分"),
                                          ("Dislike", "Dislike", None, "button", "不喜欢"),
                                          ("NotNow", "not_now_rate", None, "button", "以后再说")]),
        dialog("Revive", "复活？", [("Revive", "Revive_Player_Back", None, "buttonVideo", "观看视频复活"),
                                   ("Close", "close_revive_dialog", None, "button", "放弃")]),
        ent("BuyAmmo", active=False, components=[comp("Image", picture="dialog")], children=[
            ent("Title", components=[comp("Text", text="弹药不足")])]),
        ent("Fade", active=False, components=[comp("Image", picture="fade")]),
        ent("HitMarker", active=False, components=[comp("Image", picture="hitMarker")]),
    ])

    player = ent("Player", tag="Player", components=[
        comp("FPSPlayer", hitPoints=100, maximumHitPoints=100, weaponObj="../Weapons",
             healthText="../../Canvas/HealthBG/Health#Text", healthText2="../../Canvas/HealthBG/Health2#Text",
             ammoText="../../Canvas/GP2/Ammo#Text", hitMarker="../../Canvas/HitMarker", dieSnd="playerDie",
             painSnd="playerPain", fadeImage="../../Canvas/Fade"),
        comp("FPSRigidBodyWalker", grounded=True, walkSpeed=4, sprintSpeed=7),
        comp("InputControl"),
        comp("Ironsights"),
        comp("CapsuleCollider", center=[0, 0.9, 0], radius=0.4, height=1.8),
        comp("AudioSource", clip="footsteps", playOnAwake=False, loop=True),
    ])
    camera = ent("CameraRig", children=[ent("MainCamera", position=(0, 1.6, 0), components=[
        comp("Camera"), comp("CameraControl", playerObj="../../Player"), comp("AnimationController"),
        comp("AudioListener"),
        comp("RainEffect", enabled=False), comp("CrackedGlassEffect", enabled=False),
        comp("BloodHitEffect", enabled=False), comp("BloodOverlayEffect", enabled=False),
        comp("BulletHoleGlassEffect", enabled=False)])])
    weapons_root = ent("Weapons", position=(0, 1.6, 0), components=[
        comp("PlayerWeapons", playerObj="../Player", cameraObj="../CameraRig", firstWeapon=3, maxWeapons=11,
             backupWeapon=1, weaponOrder=order, grenadeOrder=["Grenade"], bombsOrder=["Bomb"],
             changesnd="weaponSwitch"),
        comp("AudioSource", playOnAwake=False), comp("AudioSource", playOnAwake=False, loop=True)],
        children=rig_weapons)

    fields = {
        "objective_dailoug": "Canvas/Objective",
        "secObjective_dailoug": "Canvas/SecObjective",
        "gp_1": "Canvas/GP1", "gp_2": "Canvas/GP2", "gp_3": "Canvas/GP3",
        "loadingScreenObject": "Canvas/Loading",
        "pause_dailoug": "Canvas/Pause",
        "level_fail": "Canvas/LevelFail",
        "level_complete": "Canvas/LevelComplete",
        "rate_us_dialoug": "Canvas/RateUs",
        "joystick": "Canvas/GP1/Joystick",
        "granade": "Canvas/GP2/Grenade",
        "sprintButton": "Canvas/GP1/Sprint",
        "fadeImage": "Canvas/Fade",
        "pw": "PlayerRig/Weapons#PlayerWeapons",
        "skipButton": "Canvas/Skip",
        "buyAmmo": "Canvas/BuyAmmo",
        "levelCompleteCash_Text": "Canvas/LevelComplete/Cash#Text",
        "granadeText": "Canvas/GP2/Grenade/Count#Text",
        "rainEffect": "PlayerRig/CameraRig/MainCamera#RainEffect",
        "brokenGlassEffect": "PlayerRig/CameraRig/MainCamera#CrackedGlassEffect",
        "bloodHitEffect": "PlayerRig/CameraRig/MainCamera#BloodHitEffect",
        "bloodHitEffect2": "PlayerRig/CameraRig/MainCamera#BloodOverlayEffect",
        "bulletsBrokenGlassEffect": "PlayerRig/CameraRig/MainCamera#BulletHoleGlassEffect",
        "TargetsKilled": "Canvas/TargetBG/Kills#Text",
        "TargetBG": "Canvas/TargetBG",
        "HealthBG": "Canvas/HealthBG",
        "RevivePlayerDialog": "Canvas/Revive",
        "DoubleCash": "Canvas/LevelComplete/DoubleCash",
        "Animation_Cash": "Canvas/LevelComplete/AnimationCash",
    }
    return ent("Gameplay", components=[comp("Gameplay_Script_Handler", **fields)], children=[
        ent("NPCRegistry", components=[comp("NPCRegistry")]),
        ent("PlayerRig", active=False, children=[player, camera, weapons_root]),
        canvas,
    ])


# ---------------------------------------------------------------------------------------------- scenery

def winter_set():
    """A snowy outpost: open fields, huts, snow banks and trees, a fenced depot in the middle."""
    ox, oz = WINTER_ORIGIN
    r = random.Random("winterIsComing")
    kids = [inst("templates/props/Ground", "Ground", position=(ox, 0, oz), scale=(2 * SET_HALF, 1, 2 * SET_HALF))]
    # Perimeter: a wall of snow banks the player cannot leave through.
    for side in range(4):
        for k in range(6):
            t = -SET_HALF + 15 + 30 * k
            x, z = (t, SET_HALF) if side == 0 else (t, -SET_HALF) if side == 1 else \
                (SET_HALF, t) if side == 2 else (-SET_HALF, t)
            sx, sz = (30, 3) if side < 2 else (3, 30)
            kids.append(inst("templates/props/SnowBank", f"Bank{side}_{k}", position=(ox + x, 0, oz + z),
                             scale=(sx, 3, sz)))
    # Huts on a loose grid, leaving lanes between them.
    n = 0
    for gx in range(-3, 4):
        for gz in range(-3, 4):
            if (gx, gz) == (0, 0) or r.random() < 0.45:
                continue
            x = ox + gx * 22 + r.uniform(-4, 4)
            z = oz + gz * 22 + r.uniform(-4, 4)
            kids.append(inst("templates/props/Hut", f"Hut{n}", position=(x, 0, z), rotation=(0, r.choice([0, 90]), 0),
                             scale=(r.uniform(5, 8), r.uniform(3, 4.5), r.uniform(4, 7))))
            n += 1
    for k in range(30):
        x = ox + r.uniform(-SET_HALF + 6, SET_HALF - 6)
        z = oz + r.uniform(-SET_HALF + 6, SET_HALF - 6)
        kids.append(inst("templates/props/Tree", f"Tree{k}", position=(x, 0, z)))
    # The depot: a fenced yard of crates in the middle.
    for k, (x, z, sx, sz) in enumerate([(0, 10, 20, 0.6), (0, -10, 20, 0.6), (10, 0, 0.6, 20), (-10, 4, 0.6, 12)]):
        kids.append(inst("templates/props/Wall", f"DepotFence{k}", position=(ox + x, 0, oz + z), scale=(sx, 2, sz)))
    for k in range(6):
        kids.append(inst("templates/props/Crate", f"DepotCrate{k}",
                         position=(ox + r.uniform(-7, 7), 0, oz + r.uniform(-7, 7)), scale=(1.5, 1.5, 1.5)))
    return ent("WinterIsComing", children=kids)


def city_set():
    """A ruined city: blocks of buildings along a street grid, rubble and lamps to hide behind."""
    ox, oz = CITY_ORIGIN
    r = random.Random("destructiveCity")
    kids = [inst("templates/props/Ground", "Ground", position=(ox, 0, oz), scale=(2 * SET_HALF, 1, 2 * SET_HALF))]
    for side in range(4):
        x, z, sx, sz = [(0, SET_HALF, 2 * SET_HALF, 2), (0, -SET_HALF, 2 * SET_HALF, 2),
                        (SET_HALF, 0, 2, 2 * SET_HALF), (-SET_HALF, 0, 2, 2 * SET_HALF)][side]
        kids.append(inst("templates/props/Wall", f"CityEdge{side}", position=(ox + x, 0, oz + z), scale=(sx, 8, sz)))
    # Blocks 24 m apart with 10 m streets; a square in the middle.
    n = 0
    for gx in range(-3, 4):
        for gz in range(-3, 4):
            if abs(gx) <= 0 and abs(gz) <= 0:
                continue
            cx, cz = ox + gx * 24, oz + gz * 24
            ruined = r.random() < 0.3
            kind = "templates/props/Ruin" if ruined else "templates/props/Building"
            h = r.uniform(3, 6) if ruined else r.uniform(8, 22)
            kids.append(inst(kind, f"Block{n}", position=(cx, 0, cz), scale=(r.uniform(10, 14), h, r.uniform(10, 14))))
            n += 1
    for k in range(24):
        x = ox + r.choice([-1, 1]) * r.choice([12, 36, 60]) + r.uniform(-2, 2)
        z = oz + r.uniform(-SET_HALF + 8, SET_HALF - 8)
        if r.random() < 0.5:
            x, z = ox + (z - oz), oz + (x - ox)
        kids.append(inst("templates/props/Crate", f"Rubble{k}", position=(x, 0, z),
                         rotation=(0, r.uniform(0, 90), 0), scale=(r.uniform(1.5, 3), r.uniform(0.8, 1.6), r.uniform(1, 2))))
    for k in range(12):
        kids.append(inst("templates/props/Lamp", f"Lamp{k}",
                         position=(ox + (k % 6 - 2.5) * 24, 0, oz + (12 if k < 6 else -12))))
    return ent("DestructiveCity", children=kids)


# ---------------------------------------------------------------------------------------------- levels

def set_for(n, missions):
    """Which set a level is fought in. The controller activates sets by number; a level picks one that is on."""
    if missions:
        return "winter" if n % 2 else "city"
    if n < 4 or n == 24:
        return "winter"
    if n in BOTH_SETS:
        return "winter" if n % 2 else "city"
    return "city"


def difficulty(n):
    """Enemy figures rising with the number: a 25-step campaign from recruits to veterans."""
    t = (n - 1) / (LEVEL_COUNT - 1)
    return {
        "hitPoints": round(80 + 120 * t),
        "shotDamage": round(3 + 7 * t, 1),
        "accuracy": round(0.3 + 0.35 * t, 2),
        "fireRate": round(1.2 - 0.6 * t, 2),
        "sightRange": round(26 + 18 * t),
        "attackRange": round(16 + 12 * t),
        "turretHitPoints": round(200 + 300 * t),
    }


def level_entity(d, missions, secondary):
    n = d["n"]
    path = f"/Levels/Level{n}"
    r = random.Random(f"{'mission' if missions else 'level'}{n}")
    which = set_for(n, missions)
    ox, oz = WINTER_ORIGIN if which == "winter" else CITY_ORIGIN
    extra = set(d.get("extra", []))
    diff = difficulty(n)
    waves = (not missions) and n in WAVES
    counts_by_binding = not missions  # levels mode counts NPC deaths only through their death binding

    # Each level has its own corner of the set: the player starts at the edge and fights inwards.
    angle = (n * 137.5) % 360
    a = math.radians(angle)
    sx, sz = ox + math.sin(a) * 70, oz + math.cos(a) * 70
    face = (angle + 180) % 360  # towards the middle of the set
    fa = math.radians(face)
    fwd = (math.sin(fa), math.cos(fa))
    right = (fwd[1], -fwd[0])

    def ahead(dist, side):
        return (sx + fwd[0] * dist + right[0] * side, 0, sz + fwd[1] * dist + right[1] * side)

    def yaw_towards(p, q):
        return math.degrees(math.atan2(q[0] - p[0], q[2] - p[2]))

    spawn_pos = (sx, 0, sz)
    children = [
        ent("Spawn", position=spawn_pos, rotation=(0, face, 0)),
        None,  # Enemies, filled below
        None,  # Waves: child 2, the wave spawner's place
        ent("NoSpawnWeapon", children=[inst("templates/pickups/Carbine", "Carbine", position=ahead(6, 3))]),
    ]

    def soldier(name, pos, route=None, hp=None):
        ai = {"factionNum": 2, "sightRange": diff["sightRange"], "attackRange": diff["attackRange"],
              "fireRate": diff["fireRate"], "shotDamage": diff["shotDamage"], "accuracy": diff["accuracy"]}
        if route:
            ai.update(waypointGroup=route, walkOnPatrol=True)
        cd = {"hitPoints": hp or diff["hitPoints"]}
        if counts_by_binding:
            cd["onDie"] = [call(path + "#Level_EventHandler", "EnemiesKilled")]
        return inst("templates/actors/Soldier", name, position=pos, rotation=(0, yaw_towards(pos, spawn_pos), 0),
                    overrides=[override(type_="AI", **ai), override(type_="CharacterDamage", **cd)])

    # Posts: a fan of places ahead of the spawn, each with a bit of cover in front (towards the player).
    foes = d["foes"]
    posts = []
    for k in range(foes):
        dist = 22 + (k % 4) * 9 + r.uniform(-2, 2)
        side = ((k // 4) - 1.5) * 10 + r.uniform(-3, 3)
        posts.append(ahead(dist, side))
    cover = []
    for k, p in enumerate(posts):
        cpos = (p[0] - fwd[0] * 1.6, 0, p[2] - fwd[1] * 1.6)
        cover.append(inst("templates/props/Sandbags", f"Cover{k}", position=cpos, rotation=(0, face, 0),
                          scale=(2.4, 1.1, 0.8)))
    for k in range(3):  # cover for the player on the way in
        cover.append(inst("templates/props/Crate", f"PlayerCover{k}", position=ahead(10 + 4 * k, (k - 1) * 6),
                          scale=(1.6, 1.3, 1.6)))

    routes = []
    route_paths = []

    def add_route(name, points):
        rp = f"{path}/Routes/{name}"
        routes.append(ent(name, components=[comp("WaypointGroup", wayPoints=[f"{rp}/P{i}" for i in range(len(points))])],
                          children=[ent(f"P{i}", position=p) for i, p in enumerate(points)]))
        route_paths.append(rp + "#WaypointGroup")
        return rp + "#WaypointGroup"

    enemies = []
    patrol = d.get("patrol", 0)
    named = []
    if n in CAPTAIN:
        named.append("Captain")
    if n in GENERAL:
        named.append("General")
    if "commander" in extra:
        named.append("Commander")
    for k, p in enumerate(posts):
        name = named[k] if k < len(named) else "Soldier"
        route = None
        if k >= len(named) and k - len(named) < patrol:
            route = add_route(f"Patrol{k}", [p, (p[0] + right[0] * 8, 0, p[2] + right[1] * 8),
                                            (p[0] + right[0] * 8 + fwd[0] * 6, 0, p[2] + right[1] * 8 + fwd[1] * 6)])
        hp = round(diff["hitPoints"] * 2.5) if name in ("Captain", "Commander") else None
        s = soldier(name, p, route, hp)
        if name == "Commander":
            # The base commander's fall completes the level: its death event says so.
            s["overrides"][1]["fields"]["onDie"] = [call("/Gameplay#Gameplay_Script_Handler", "levelComplete_FailStatus", True)]
        enemies.append(s)
    general = None
    general_route = None
    if n in GENERAL:
        gi = named.index("General")
        gp = posts[gi]
        general = f"{path}/Enemies/General#AI"
        general_route = add_route("GeneralRoute", [(gp[0] + fwd[0] * 20, 0, gp[2] + fwd[1] * 20),
                                                   (gp[0] + fwd[0] * 20 + right[0] * 10, 0, gp[2] + fwd[1] * 20 + right[1] * 10)])

    turret_count = d.get("turrets", 0)
    for k in range(turret_count):
        tp = ahead(48 + 6 * k, (k - (turret_count - 1) / 2) * 14)
        enemies.append(inst("templates/actors/Turret", f"Turret{k}", position=tp,
                            overrides=[override(type_="ExplosiveObject", hitPoints=diff["turretHitPoints"])]))

    wave_entity = ent("Waves")
    handler = {
        "fpsPlayer": "/Gameplay/PlayerRig/Player",
        "playerSpawnPosition": f"{path}/Spawn",
        "npcReg": "/Gameplay/NPCRegistry#NPCRegistry",
        "noSpawnAbleWeapon": f"{path}/NoSpawnWeapon",
    }
    if waves:
        # Three waves of the level's foes, each woken when the one before is down.
        split = [foes // 3, foes // 3, foes - 2 * (foes // 3)]
        groups = []
        k = 0
        for w, count in enumerate(split):
            members = []
            for j in range(count):
                p = posts[k]
                members.append(soldier("Soldier", p))
                k += 1
            groups.append(ent(f"Wave{w + 1}", active=False, children=members))
        wave_entity = ent("Waves", components=[comp(
            "NPC_WaveManager", firstWave=f"{path}/Waves/Wave1", secondWave=f"{path}/Waves/Wave2",
            thirdWave=f"{path}/Waves/Wave3", firstWaveNumberToBeSpawned=split[0],
            secondWaveNumberToBeSpawned=split[1], thirdWaveNumberToBeSpawned=split[2])], children=groups)
        enemies = enemies[foes:]  # the turrets stay with the level; the soldiers come in waves
        handler["waveSystem"] = True
    targets = (0 if waves else foes) + turret_count
    handler.update(enemies=[f"{path}/Enemies"], totalEnemies=targets, RemainingNoEnemies=targets)
    children[1] = ent("Enemies", active=False, children=enemies)
    children[2] = wave_entity
    children.append(ent("Cover", children=cover))

    # Allies: created at the start; in the faction-1 levels losing one fails the level.
    ally_count = d.get("allies", 0)
    if ally_count:
        spots = [ahead(3, (k - (ally_count - 1) / 2) * 2.5) for k in range(ally_count)]
        children.append(ent("AllySpawns", children=[
            ent(f"Spot{k}", position=p, rotation=(0, face, 0)) for k, p in enumerate(spots)]))
        handler["alliesSpawningArea"] = [f"{path}/AllySpawns/Spot{k}" for k in range(ally_count)]
        handler["allies"] = ["templates/actors/Ally"] * ally_count
        if n not in ALLIES_STAY:
            # The allies' route is the entry of wayPoints after one per spawn point (how the handler picks it).
            while len(route_paths) < ally_count:
                add_route(f"Guard{len(route_paths)}", [ahead(5, 0), ahead(8, 4)])
            add_route("AllyRoute", [ahead(8, 0), ahead(16, 0), ahead(24, 0)])
            handler["alliesWayPoints"] = [route_paths[-1]]
    if routes:
        children.append(ent("Routes", children=routes))
        handler["wayPoints"] = list(route_paths)
    if general:
        handler["generalNPC"] = general
        handler["generalWaypoint"] = general_route

    # Pickups rising with the number: better weapons lie about later on.
    pick = ["Shotgun", "Carbine", "AssaultRifle", "MachineGun", "SniperRifle", "RocketLauncher", "Minigun"]
    pickups = [inst("templates/pickups/Ammo", "Ammo", position=ahead(14, -5))]
    if n == 1 and not missions:
        pickups.append(inst("templates/pickups/Rifle", "Rifle", position=ahead(4, 0)))
    else:
        pickups.append(inst("templates/pickups/" + pick[min(len(pick) - 1, (n - 1) // 4)], "Weapon",
                            position=ahead(18, 6)))
    children.append(ent("Pickups", children=pickups))

    if n in GENERAL:  # a house the fog rule takes away, so the general's new route is open
        children.append(inst("templates/props/Hut", "House", position=ahead(12, -12), scale=(6, 4, 6)))
        handler["removeHouse"] = f"{path}/House"

    end_point = ahead(60, 0)
    if n in POW:
        # The prisoner: shown when the guards are down; freeing him ends the level.
        children.append(ent("Pow", active=False, position=end_point, components=[
            comp("KeyframeAnimation", clip="powFreed", length=6, playAutomatically=True,
                 events=[call("/Gameplay#Gameplay_Script_Handler", "levelComplete_FailStatus", True)],
                 eventTimes=[6])], children=[
            inst("templates/actors/Ally", "Prisoner", overrides=[override(type_="AI", enabled=False)])]))
        handler["pow"] = f"{path}/Pow"
    if "cutscene" in extra:
        children.append(ent("CutScene", active=False, position=ahead(-6, 0), components=[
            comp("Camera", enabled=False),
            comp("KeyframeAnimation", clip="openingFlyover", length=8, playAutomatically=True,
                 events=[call("/Gameplay#Gameplay_Script_Handler", "show_all_game_play_buttons"),
                         call("/Gameplay#Gameplay_Script_Handler", "initializeObjective_Text")],
                 eventTimes=[8, 8])]))
        handler["containsCutScene"] = True
        handler["cutScene"] = f"{path}/CutScene"
    if "closing" in extra:
        children.append(ent("CutScene", active=False, position=end_point, components=[
            comp("Camera", enabled=False),
            comp("KeyframeAnimation", clip="closingEvacuation", length=6, playAutomatically=True,
                 events=[call("/Gameplay#Gameplay_Script_Handler", "level_complete_dailoug")], eventTimes=[6])]))
        handler["cutScene"] = f"{path}/CutScene"
    if "destruction" in extra:
        # The target building: intact until the charge goes off, then in ruins.
        children.append(ent("FinalDestination", active=False, position=end_point, components=[
            comp("BoxCollider", isTrigger=True, size=[6, 3, 6], center=[0, 1.5, 0]),
            comp("KeyframeAnimation", clip="bombCountdown", length=10, playAutomatically=True,
                 events=[call(path + "#Level_EventHandler", "CompletedAllTargets")], eventTimes=[10])]))
        children.append(ent("Original", children=[
            inst("templates/props/Building", "Depot", position=ahead(66, 0), scale=(10, 8, 10))]))
        children.append(ent("Destroyed", active=False, children=[
            inst("templates/props/Ruin", "DepotRuin", position=ahead(66, 0), scale=(11, 2.5, 11))]))
        handler.update(hasEndDestruction=True, finalDestination=f"{path}/FinalDestination",
                       _originalStuff=[f"{path}/Original"], _destructiveStuff=[f"{path}/Destroyed"])
    return ent(f"Level{n}", active=False, components=[comp("Level_EventHandler", **handler)], children=children)


def gameplay_scene(descriptions, missions, secondary):
    levels = [ent("Level0", active=False)] + [level_entity(d, missions, secondary) for d in descriptions]
    texts = [d["text"] for d in descriptions]
    fields = {
        "objectiveText": texts,
        "secObjective": secondary,
        "totalLevels": [f"/Levels/Level{k}" for k in range(LEVEL_COUNT + 1)],
        "totalLevels_Parent": "/Levels",
        "winterIsComing": "/Environment/WinterIsComing",
        "destructiveCity": "/Environment/DestructiveCity",
        "directionalLight": "/Environment/Sun",
        "isInStoryMode": missions,
        "isInSurvivalMode": False,
    }
    env = ent("Environment", children=[
        inst("templates/env/WinterIsComing", "WinterIsComing", active=False),
        inst("templates/env/DestructiveCity", "DestructiveCity", active=False),
        ent("Sun", rotation=(50, -30, 0), components=[comp("Light", intensity=1, directional=True)]),
    ])
    # Scenery and levels come first: the controller's creation step activates a level, which must exist.
    return {"entities": [env, ent("Levels", children=levels),
                         inst("templates/gameplay/Shell", "Gameplay",
                              overrides=[override(type_="Gameplay_Script_Handler", **fields)])]}


# ---------------------------------------------------------------------------------------------- menus

def wallet_template(tables):
    """The coin wallet with the economy's tables; it survives scene loads."""
    return ent("Wallet", keep=True, components=[comp(
        "MyStoreHandler", totalRewardsPerLevel=tables["rewardPerLevel"], costOfProduct=tables["prices"],
        videoReward=tables["videoReward"])])


def sound_manager_template():
    """The sound manager and its seven channels (music, interface, rewards, outcome, rain, thunder, effects)."""
    loops = [True, False, False, False, True, True, False]
    return ent("SoundManager", keep=True, components=[
        comp("SoundManager_Script", mmSound="menuMusic", gpSound="gameplayMusic", buttonClick="buttonClick",
             coinsSound="coins", bonusSound="bonus", levelFail="levelFail", levelComplete="levelComplete",
             WindEffect="wind", ThunderStorm="thunder"),
        comp("AudioListener")], children=[
        ent(f"Channel{k}", components=[comp("AudioSource", playOnAwake=False, loop=loop)])
        for k, loop in enumerate(loops)])


def menu_scene():
    return {"entities": [
        inst("templates/persistent/SoundManager", "SoundManager"),
        inst("templates/persistent/Wallet", "Wallet"),
        ent("Menu", components=[comp("Text", text="余烬前线")]),
    ]}


# ---------------------------------------------------------------------------------------------- output

def validate(desc):
    for key in ("levels", "missions"):
        ns = [d["n"] for d in desc[key]]
        if ns != list(range(1, LEVEL_COUNT + 1)):
            sys.exit(f"tools/levels.json: {key} must number 1 to {LEVEL_COUNT} in order, found {ns}")
        for d in desc[key]:
            if d.get("foes", 0) < 3 and not d.get("turrets"):
                sys.exit(f"tools/levels.json: {key} {d['n']}: at least three foes")
    if not desc.get("secondary"):
        sys.exit("tools/levels.json: secondary objective texts missing")


def generate():
    desc = json.loads((TOOLS / "levels.json").read_text(encoding="utf-8"))
    tables = json.loads((TOOLS / "tables.json").read_text(encoding="utf-8"))
    validate(desc)
    files = {}
    for name, t in prop_templates().items():
        files[name] = t
    files["templates/props/GrenadeShell"] = grenade_shell()
    files["templates/actors/Soldier"] = soldier_template()
    files["templates/actors/Ally"] = ally_template()
    files["templates/actors/Turret"] = turret_template()
    files.update(pickup_templates(tables["weapons"]))
    files["templates/gameplay/Shell"] = shell_template(tables["weapons"])
    files["templates/env/WinterIsComing"] = winter_set()
    files["templates/env/DestructiveCity"] = city_set()
    files["templates/persistent/Wallet"] = wallet_template(tables)
    files["templates/persistent/SoundManager"] = sound_manager_template()
    files["scenes/menu"] = menu_scene()
    files["scenes/levels"] = gameplay_scene(desc["levels"], False, desc["secondary"])
    files["scenes/missions"] = gameplay_scene(desc["missions"], True, desc["secondary"])
    return {name + ".json": json.dumps(obj, ensure_ascii=False, indent=1) + "\n" for name, obj in files.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with content/ instead of writing")
    ap.add_argument("--content", default=str(CONTENT), help="content folder (default: the repository's)")
    args = ap.parse_args()
    out = Path(args.content)
    files = generate()
    stale = []
    for rel, text in sorted(files.items()):
        p = out / rel
        if args.check:
            if not p.exists() or p.read_text(encoding="utf-8") != text:
                stale.append(rel)
        else:
            p.parent.mkdir(parents=True, exist_ok=True)
            if not p.exists() or p.read_text(encoding="utf-8") != text:
                p.write_text(text, encoding="utf-8")
    if stale:
        for rel in stale:
            print(f"{out / rel}: differs from what tools/levelgen.py generates; run tools/levelgen.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
