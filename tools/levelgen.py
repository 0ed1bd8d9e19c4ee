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
import re
import sys
from pathlib import Path

import cutscenes  # the authored cutscenes, beside this file
import scripted  # the small scripts of the screens and levels, beside this file
import texts  # the text table of each language, beside this file

ROOT = Path(__file__).resolve().parent.parent
TOOLS = ROOT / "tools"
CONTENT = ROOT / "content"

LEVEL_COUNT = 25


def level_rules():
    """The level-number sets of the game's rules, read from the game's own table (src/core/LevelRules.h)."""
    text = (ROOT / "src" / "core" / "LevelRules.h").read_text(encoding="utf-8")
    sets = {m.group(1): {int(v) for v in m.group(2).split(",")}
            for m in re.finditer(r"inline constexpr std::array (k\w+)\{([\d, ]+)\};", text)}
    want = ("kRain", "kFog", "kBothSets", "kCaptainWins", "kGeneralRoute", "kFaction1Fails", "kAlliesStay",
            "kWaveDeaths", "kToughPlayer", "kPowEnding")
    missing = [name for name in want if name not in sets]
    if missing:
        sys.exit(f"src/core/LevelRules.h: no set {', '.join(missing)} of the shape "
                 "'inline constexpr std::array kName{1, 2};'")
    return sets


# Rules the gameplay scripts tie to a level number; the content must give each of them something to act on.
_RULES = level_rules()
RAIN = _RULES["kRain"]
CAPTAIN = _RULES["kCaptainWins"]
GENERAL = _RULES["kGeneralRoute"]  # a non-captain death sends the general on a new route here
FACTION1_FAIL = _RULES["kFaction1Fails"]
ALLIES_STAY = _RULES["kAlliesStay"]
WAVES = _RULES["kWaveDeaths"]
POW = _RULES["kPowEnding"]
FOG = _RULES["kFog"]
BOTH_SETS = _RULES["kBothSets"]

# Where the two environment sets stand: side by side, so that a scene with both active has room for each.
WINTER_ORIGIN = (-120.0, 0.0)
CITY_ORIGIN = (120.0, 0.0)
SET_HALF = 90.0


# ---------------------------------------------------------------------------------------------- helpers

def comp(type_, enabled=None, **fields):
    if type_ == "Text" and "color" not in fields:
        fields["color"] = "#f2f2f2"  # the interface's panels and buttons are dark: light letters on them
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
        elif kind in ("Ground", "Snowfield", "Pavement"):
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


HAS_MESH_RENDERER = True


# ---------------------------------------------------------------------------------------------- templates

def prop_templates():
    """Static scenery: a unit box of each kind, scaled where it is placed."""
    out = {}

    def box(name, color, tag="Untagged"):
        return ent(name, tag=tag, components=some(comp("BoxCollider", size=[1, 1, 1]), mesh("box", color)))

    out["templates/props/Ground"] = box("Ground", "#6f7466")
    out["templates/props/Snowfield"] = box("Snowfield", "#dfe6ea")
    out["templates/props/Pavement"] = box("Pavement", "#5d5c58")
    out["templates/props/Building"] = box("Building", "#9a9289")
    out["templates/props/Ruin"] = box("Ruin", "#5a534c")
    out["templates/props/Hut"] = box("Hut", "#6d5a45")
    out["templates/props/SnowBank"] = box("SnowBank", "#e8eef2")
    out["templates/props/Wall"] = box("Wall", "#7c7468")
    # Low cover: an NPC under fire gets behind the nearest one.
    out["templates/props/Crate"] = box("Crate", "#8b6b3e", tag="Cover")
    out["templates/props/Sandbags"] = box("Sandbags", "#a89870", tag="Cover")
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
                 cycleSelect=False, droppable=False, addsToTotalWeaps=False,
                 projectileObj="templates/props/PlantedBomb")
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


def dialog_guard(player):
    """On a dialog that interrupts play while the level runs: the player takes no harm while it is up."""
    return comp("DialougEnabled_Disabled", fpsPlayer=player)


# Story dialogs of the levels that tell one: level number -> (entity, title, text, seconds after the enemies
# wake). Each is guarded, and its button ends the guard and closes it.
STORY_DIALOGS = {
    12: ("Briefing", "无线电简报", "指挥部呼叫：友军小队已在指挥部外围就位。与他们会合，敌军上尉就在里面。", 3),
    24: ("Plea", "求救信号", "这里是被俘的飞行员……他们把我关在雪原深处。求求你，快来救我！", 2),
}


def story_dialog(n, path):
    """The level's story dialog, on a canvas of its own, and the cue that opens it once the enemies wake;
    (None, None) for a level without one."""
    if n not in STORY_DIALOGS:
        return None, None
    name, title, text, delay = STORY_DIALOGS[n]
    me = f"{path}/{name}"
    dialog = ent(name, active=False, components=[
        comp("Canvas"), comp("Activation"), dialog_guard("/Gameplay/PlayerRig/Player#FPSPlayer")], children=[
        ent("Panel", components=[comp("UITransform", anchoredPosition=[0, 0], size=[720, 320]),
                                 comp("Image", picture="dialog")], children=[
            ent("Title", components=[comp("UITransform", anchoredPosition=[0, 110], size=[640, 40]),
                                     comp("Text", text=title, fontSize=32)]),
            ent("Text", components=[comp("UITransform", anchoredPosition=[0, 20], size=[640, 120]),
                                    comp("Text", text=text, fontSize=24)])]),
        ent("Ok", components=[comp("UITransform", anchoredPosition=[0, -110], size=[180, 60]),
                              comp("Image", picture="buttonOk"),
                              comp("Button", onClick=[call(me + "#DialougEnabled_Disabled", "crossed"),
                                                      call(me + "#Activation", "SetActive", False)],
                                   isDefault=True, isCancel=True)],
            children=[ent("Label", components=[comp("Text", text="确定")])]),
    ])
    cue = ent(name + "Cue", components=[comp("KeyframeAnimation", clip="storyCue", length=delay,
                                                 playAutomatically=True,
                                                 events=[call(me + "#Activation", "SetActive", True)],
                                                 eventTimes=[delay])])
    return dialog, cue


def shop_dialog():
    """The in-level shop the empty weapon opens: ammunition or grenades for coins or a video."""
    def b(name, op, label, picture="button", pos=None):
        size = [220, 56]
        kids = video_parts(size, label) if picture == "buttonVideo" else \
            [ent("Label", components=[comp("Text", text=label, fontSize=20)])]
        return ent(name, components=[comp("UITransform", anchoredPosition=list(pos), size=size),
                                     comp("Image", picture=picture),
                                     comp("Button", onClick=[call("..#VideoForAmmoAndGrenade", op)])],
                   children=kids)
    # Activation: the close button hides the dialog again (a player must get back to the level and to the
    # outcome dialog under it).
    return ent("BuyAmmo", active=False, components=[
        comp("UITransform", anchoredPosition=[0, 0], size=[640, 420]), comp("Image", picture="dialog"),
        comp("Activation"), dialog_guard("../../PlayerRig/Player#FPSPlayer"), comp(
        "VideoForAmmoAndGrenade", rewardedAmmoButton="VideoAmmo#Button", rewardedGrenadeButton="VideoGrenade#Button",
        userWillhaveAmmoText_Buy="AmountBuy#Text", userWillhaveAmmoText_vid="AmountVideo#Text", cashText="Cash#Text",
        notEnoughCoins="NotEnoughCoins", BuyAmmoDialogue=".", buyAmmoBtn="BuyAmmo#Button")], children=[
        ent("Title", components=[comp("UITransform", anchoredPosition=[0, 170], size=[600, 40]),
                                 comp("Text", text="弹药不足", fontSize=32)]),
        ent("Cash", components=[comp("UITransform", anchoredPosition=[0, 120], size=[400, 40]), comp("Text", text="")]),
        ent("AmountBuy", components=[comp("UITransform", anchoredPosition=[-120, 50], size=[220, 40]),
                                     comp("Text", text="-")]),
        ent("AmountVideo", components=[comp("UITransform", anchoredPosition=[120, 50], size=[220, 40]),
                                       comp("Text", text="-")]),
        b("Amounts", "assignHowMuchUserWillHaveAmmo", "查看", pos=(0, -150)),
        b("BuyAmmo", "buyAmmoButton", "购买弹药 50 金币", pos=(-120, 0)),
        b("BuyGrenade", "buyGrenadeButton", "购买手雷 50 金币", pos=(120, 0)),
        b("VideoAmmo", "rewardedAmmoClick", "看视频得弹药", "buttonVideo", (-120, -70)),
        b("VideoGrenade", "rewardedGrenadeClick", "看视频得手雷", "buttonVideo", (120, -70)),
        ent("Close", components=[comp("UITransform", anchoredPosition=[280, 170], size=[56, 56]),
                                 comp("Image", picture="button"),
                                 comp("Button", onClick=[call("..#DialougEnabled_Disabled", "crossed"),
                                                         call("..#Activation", "SetActive", False)])],
            children=[ent("Label", components=[comp("Text", text="X")])]),
        ent("NotEnoughCoins", active=False, components=[comp("UITransform", anchoredPosition=[0, 0], size=[400, 120]),
                                                         comp("Image", picture="dialogFail")],
            children=[ent("Text", components=[comp("UITransform", anchoredPosition=[0, 0], size=[360, 60]),
                                              comp("Text", text="金币不足！", fontSize=28)])]),
    ])


# The planted bomb's fuse, which the level's on-screen countdown shows: one figure for both, so the display
# reads 00:00 as the bomb goes off.
BOMB_FUSE = 10


def planted_bomb():
    """The bomb the player plants: a BOMB_FUSE s fuse, then a 5 m blast; its timeline plays the bomb's
    sounds."""
    return ent("PlantedBomb", components=some(
        comp("BoxCollider", size=[0.4, 0.3, 0.4], center=[0, 0.15, 0]),
        comp("ExplosiveObject", detonateOnStart=True, damageDelay=BOMB_FUSE, blastRadius=5, explosionDamage=300,
             blastForce=8),
        comp("BombPlantedScript"),
        comp("BombDetonating", _bombPlanted="bombPlanted", _bombCountDown="bombBeep", _bombTicking="bombBeep",
             _bombDetonated="bombBlast"),
        comp("KeyframeAnimation", clip="bombArmed", length=BOMB_FUSE, playAutomatically=True,
             events=[call(".#BombDetonating", op) for op in
                     ("PlayBombPlanted", "PlayBombCountDown", "PlayBombticking", "PlayBombDetonation")],
             eventTimes=[0, 1, 2, BOMB_FUSE]),
        mesh("box", "#8a2a20")))


def child_at(e, path):
    """The entity at a slash-separated path below `e`."""
    for name in path.split("/"):
        e = next(c for c in e.get("children", []) if c["name"] == name)
    return e


def with_fields(e, type_, **fields):
    c = next(c for c in e["components"] if c["type"] == type_)
    c.setdefault("fields", {}).update(fields)


# The keys of each dialog of the gameplay canvas: Enter presses its default button, Escape its cancel one.
DIALOG_KEYS = {
    "Objective/Panel/Ok": {"isDefault": True},
    "SecObjective/Panel/Ok": {"isDefault": True},
    "Pause/Resume": {"isDefault": True, "isCancel": True},
    "LevelFail/Restart": {"isDefault": True},
    "LevelComplete/Next": {"isDefault": True},
    "RateUs/Rate": {"isDefault": True},
    "RateUs/NotNow": {"isCancel": True},
    "Revive/Revive": {"isDefault": True},
    "BuyAmmo/Close": {"isCancel": True},
}

# The HUD's own pictures are the touch controls: the joystick walks, the others hold the game's buttons.
HUD_TOUCH = {
    "GP1/Joystick": {"stickX": "Joystick Move X", "stickY": "Joystick Move Y"},
    "GP1/Sprint": {"button": "Forward"},
    "GP2/Grenade": {"button": "Throw Grenade"},
    "GP2/Fire": {"button": "Fire"},
    "GP2/PlantBomb": {"button": "Planting Bomb"},
    # A button of its own: only a place of the player's touch layout, moved and sized with the others.
    "GP3/PauseButton": {},
}


def mark_keys_and_touch(canvas):
    for path, fields in DIALOG_KEYS.items():
        with_fields(child_at(canvas, path), "Button", **fields)
    for path, fields in HUD_TOUCH.items():
        child_at(canvas, path)["components"].append(comp("TouchControl", **fields))
    return canvas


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


    def box(pos=(0, 0), size=(100, 100), anchor=None):
        f = {"anchoredPosition": list(pos), "size": list(size)}
        if anchor is not None:
            f["anchor"] = list(anchor)
        return comp("UITransform", **f)

    def label(text, pos=(0, 0), size=(600, 40), font=None):
        f = {"text": text}
        if font:
            f["fontSize"] = font
        return ent("Title", components=[box(pos, size), comp("Text", **f)])

    def row_button(name, op, text, picture, pos, depth=3):
        # "video:" operations are the dialog's own rewarded-video script: it pays only once the ad answers.
        # "options" opens the window's options screen, through the button's own component.
        if op == "options":
            return options_button(name, text, picture, pos, (170, 56))
        target = "..#VideoForAmmoAndGrenade" if op.startswith("video:") else \
            "/".join([".."] * depth) + "#Gameplay_Script_Handler"
        kids = video_parts((170, 56), text) if picture == "buttonVideo" else \
            [ent("Label", components=[comp("Text", text=text)])]
        return ent(name, components=[box(pos, (170, 56)), comp("Image", picture=picture), comp(
            "Button", onClick=[call(target, op.removeprefix("video:"))])],
            children=kids)

    def dialog(name, title, buttons, extra=None, picture="dialog"):
        """A dialog in the middle of the screen: its title on top, its buttons in a row along the bottom."""
        n = len(buttons)
        kids = [label(title, (0, 150), font=34)]
        kids += [row_button(bname, op, text, pic, ((k - (n - 1) / 2) * 190, -140))
                 for k, (bname, op, text, pic) in enumerate(buttons)]
        kids += extra or []
        comps = [box((0, 0), (800, 420)), comp("Image", picture=picture)]
        if any(op.startswith("video:") for _, op, _, _ in buttons):
            # Enabled with the dialog, so only the open dialog hears the ad network's answer.
            comps.append(comp("VideoForAmmoAndGrenade"))
        return ent(name, active=False, components=comps, children=kids)

    def objective(name, title, op):
        return ent(name, active=False, components=[box((0, 0), (760, 380)), comp("Image", picture="dialog")],
                   children=[
            label(title, (0, 140), font=34),
            ent("Panel", children=[
                ent("Text", components=[box((0, 20), (680, 180)), comp("Text", fontSize=26)]),
                ent("Ok", components=[box((0, -130), (180, 60)), comp("Image", picture="buttonOk"), comp(
                    "Button", onClick=[call("../../../..#Gameplay_Script_Handler", op)])],
                    children=[ent("Label", components=[comp("Text", text="确定")])]),
            ]),
        ])

    corner_bl, corner_br, corner_tr, corner_tl, top = (0, 0), (1, 0), (1, 1), (0, 1), (0.5, 1)
    # The HUD's panels, 280 x 64: a sign at the left, a small pale label, the figure large and warm white.
    HUD_LABEL, HUD_FIGURE = [0.78, 0.82, 0.86, 1], [1, 0.95, 0.82, 1]
    HUD_LABEL_AT, HUD_LABEL_SIZE = (-44, 0), (80, 44)
    HUD_FIGURE_AT, HUD_FIGURE_SIZE = (66, 0), (132, 54)

    def hud_sign(picture):
        return ent("Sign", components=[box((-112, 0), (44, 44)), comp("Image", picture=picture)])

    # What each control stands for is the game's table; the scene says which entity is which control.
    controls = comp("OnScreenControls", joystick="GP1/Joystick", sprint="GP1/Sprint", fire="GP2/Fire",
                    grenade="GP2/Grenade", plantBomb="GP2/PlantBomb", pause="GP3/PauseButton", actions="GP2")
    canvas = ent("Canvas", components=[comp("Canvas"), controls], children=[
        ent("Loading", active=False, components=[comp("Image", picture="loadingBackground")], children=[
            ent("Text", components=[box((0, -200), (400, 60)), comp("Text", text="加载中……", fontSize=32)])]),
        ent("GP1", active=False, children=[
            ent("Joystick", components=[box((170, 170), (240, 240), corner_bl), comp("Image", picture="joystick")]),
            ent("Sprint", components=[box((380, 110), (96, 96), corner_bl), comp("Image", picture="iconSprint")])]),
        ent("GP2", active=False, children=[
            # The grenades left, on a badge of its own under the button's ring, in the gold of the HUD's figures.
            ent("Grenade", components=[box((-330, 110), (96, 96), corner_br), comp("Image", picture="iconGrenade")],
                children=[ent("Count", components=[box((0, -74), (64, 40)), comp("Image", picture="hudBadge"),
                                                   comp("Text", text="0", color=HUD_FIGURE, fontSize=30)])]),
            ent("Fire", components=[box((-150, 170), (150, 150), corner_br), comp("Image", picture="iconFire")]),
            ent("PlantBomb", active=False, components=[box((-150, 360), (120, 120), corner_br),
                                                        comp("Image", picture="iconBomb")]),
            # Each readout of the HUD reads as one display: its sign, its label and its figure on one panel.
            ent("AmmoBG", components=[box((-180, -130), (280, 64), corner_tr), comp("Image", picture="panel")],
                children=[hud_sign("hudAmmo"),
                          ent("AmmoLabel", components=[box(HUD_LABEL_AT, HUD_LABEL_SIZE),
                                                       comp("Text", text="弹药", color=HUD_LABEL, fontSize=22)])]),
            ent("Ammo", components=[box((-180 + HUD_FIGURE_AT[0], -130), HUD_FIGURE_SIZE, corner_tr),
                                    comp("Text", color=HUD_FIGURE, fontSize=34)])]),
        ent("GP3", active=False, children=[
            ent("PauseButton", components=[box((-60, -60), (84, 84), corner_tr), comp("Image", picture="iconPause"),
                                           comp("Button", onClick=[call("../../..#Gameplay_Script_Handler",
                                                                        "pause_game_play")])])]),
        ent("TargetBG", active=False, components=[box((0, -50), (280, 64), top), comp("Image", picture="panel")],
            children=[hud_sign("hudKills"),
                      ent("KillsLabel", components=[box(HUD_LABEL_AT, HUD_LABEL_SIZE),
                                                    comp("Text", text="击杀", color=HUD_LABEL, fontSize=22)]),
                      ent("Kills", components=[box(HUD_FIGURE_AT, HUD_FIGURE_SIZE),
                                               comp("Text", color=HUD_FIGURE, fontSize=34)])]),
        ent("HealthBG", active=False, components=[box((160, -50), (280, 64), corner_tl), comp("Image", picture="panel")],
            children=[hud_sign("hudHealth"),
                      ent("HealthLabel", components=[box(HUD_LABEL_AT, HUD_LABEL_SIZE),
                                                     comp("Text", text="生命", color=HUD_LABEL, fontSize=22)]),
                      ent("Health", components=[box(HUD_FIGURE_AT, HUD_FIGURE_SIZE),
                                                comp("Text", color=HUD_FIGURE, fontSize=34)])]),
        ent("Skip", active=False, components=[box((-110, 60), (150, 52), corner_br), comp("Image", picture="buttonSkip"),
                                              comp("Button", onClick=[call("../..#Gameplay_Script_Handler",
                                                                           "skipButtonPressed")])],
            children=[ent("Label", components=[comp("Text", text="跳过")])]),
        ent("BombTimer", active=False, components=[box((0, -130), (220, 60), top), comp("Image", picture="panel")],
            children=[ent("Text", components=[comp("Text", color=[1, 0.3, 0.2, 1], fontSize=32)])]),
        ent("HitMarker", active=False, components=[box((0, 0), (64, 64)), comp("Image", picture="hitMarker")]),
        # Over the world and the HUD, under every dialog: a death fades to black behind its fail dialog.
        ent("Fade", active=False, components=[comp("Image", picture="fade")]),
        objective("Objective", "任务目标", "Ok_dailoug_pressed"),
        objective("SecObjective", "新的目标", "Ok_dailoug_pressedSec"),
        dialog("LevelFail", "任务失败", [("Restart", "restart_game_play", "重新开始", "buttonOk"),
                                      ("Home", "home", "主菜单", "button"),
                                      ("Store", "GoingToStore", "商店", "button")], picture="dialogFail"),
        dialog("LevelComplete", "任务完成", [("Next", "next_button_pressed", "下一关", "buttonOk"),
                                         ("Home", "home", "主菜单", "button"),
                                         ("Store", "GoingToStore", "商店", "button"),
                                         ("DoubleCash", "video:rewardedDoubleCashClick", "双倍金币", "buttonVideo")],
               extra=[ent("Cash", components=[box((0, 10), (400, 60)), comp("Text", fontSize=36)]),
                      ent("Stars", components=[box((0, 80), (240, 80)), comp("Image", picture="stars3")]),
                      ent("AnimationCash", active=False, components=[
                          comp("AudioSource", clip="coins", playOnAwake=False),
                          comp("KeyframeAnimation", clip="cashBurst", length=1,
                               events=[call(".#AudioSource", "play")], eventTimes=[0])])],
               picture="dialogComplete"),
        dialog("RateUs", "喜欢这款游戏吗？", [("Rate", "rateUSButton", "评分", "buttonOk"),
                                          ("Dislike", "Dislike", "不喜欢", "button"),
                                          ("NotNow", "not_now_rate", "以后再说", "button")]),
        dialog("Revive", "复活？", [("Revive", "video:rewardedRevivePlayerClick", "观看视频复活", "buttonVideo"),
                                   ("Close", "close_revive_dialog", "放弃", "button")],
               extra=[ent("Body", components=[box((0, 20), (680, 120)),
                                              comp("Text", text="你倒下了。\n观看一段视频即可满血复活，继续战斗。", fontSize=28)])]),
        shop_dialog(),
        # Last: the back key pauses over whatever dialog is open, and the pause must be seen and answered.
        dialog("Pause", "暂停", [("Resume", "resume_game_play", "继续", "buttonOk"),
                                 ("Restart", "restart_game_play", "重新开始", "button"),
                                 ("Home", "home", "主菜单", "button"),
                                 ("Options", "options", OPTIONS_LABEL, "button")]),
    ])
    mark_keys_and_touch(canvas)

    player = ent("Player", tag="Player", components=[
        comp("FPSPlayer", hitPoints=100, maximumHitPoints=100, weaponObj="../Weapons",
             healthText="../../Canvas/HealthBG/Health#Text",
             ammoText="../../Canvas/GP2/Ammo#Text", hitMarker="../../Canvas/HitMarker", dieSnd="playerDie",
             painSnd="playerPain", fadeImage="../../Canvas/Fade"),
        comp("FPSRigidBodyWalker", grounded=True, walkSpeed=4, sprintSpeed=7),
        comp("InputControl"),
        comp("Ironsights"),
        # A simulated body: walls stop him, trigger volumes see him, blasts push him.
        comp("CapsuleCollider", center=[0, 0.9, 0], radius=0.4, height=1.8),
        comp("RigidBody", mass=80, freezeRotation=True),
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
    gameplay = ent("Gameplay", components=[comp("Gameplay_Script_Handler", **fields)], children=[
        ent("NPCRegistry", components=[comp("NPCRegistry")]),
        ent("PlayerRig", active=False, children=[player, camera, weapons_root]),
        canvas,
    ])
    scripted.shell(gameplay, canvas, weapons_root)  # icon ads, interface motion, second grenade, ...
    return gameplay


# ---------------------------------------------------------------------------------------------- scenery

# Each level fights along a lane from its spawn, 70 m out, towards the middle of its set. The sets keep
# that disc open (their buildings stand in a ring beyond it) and the levels bring their own cover.
LANE_RADIUS = 70.0
DUMP_SPACING = 0.75 * math.sqrt(2) + 0.75 + 0.7 + 0.5
RING_INNER = 77.0


# The navigation mesh's settings, per environment set (NavMesh, docs/navigation.md): a soldier's body keeps
# 0.45 m from the scenery (0.35 m of capsule and a margin), stands 1.8 m tall and steps over 0.4 m; the
# rubble of the city is climbed a little higher.
NAV_SETTINGS = {
    "winter": dict(cellSize=0.3, cellHeight=0.2, agentRadius=0.45, agentHeight=1.8, maxClimb=0.4, maxSlope=40.0,
                   tileCells=120),
    "city": dict(cellSize=0.3, cellHeight=0.2, agentRadius=0.45, agentHeight=1.8, maxClimb=0.5, maxSlope=45.0,
                 tileCells=120),
}


def nav_mesh(origin, which):
    """The set's navigation mesh: NPCs, their crowd and the bot find their way on it round its buildings and
    the level's cover. The mesh is centred on its entity, so it rides on a child standing in the set's
    middle (the set's root stays at the world's origin, where the levels' paths are measured from)."""
    return ent("Navigation", position=(origin[0], 0, origin[1]),
               components=[comp("NavMesh", size=[2 * SET_HALF, 2 * SET_HALF], **NAV_SETTINGS[which])])


def winter_set():
    """A snowy outpost: huts and pines in a ring round an open snowfield, snow banks as its wall, and a
    supply dump in the middle."""
    ox, oz = WINTER_ORIGIN
    r = random.Random("winterIsComing")
    kids = [inst("templates/props/Snowfield", "Ground", position=(ox, 0.01, oz), scale=(2 * SET_HALF, 1, 2 * SET_HALF))]
    # Perimeter: a wall of snow banks the player cannot leave through.
    for side in range(4):
        for k in range(6):
            t = -SET_HALF + 15 + 30 * k
            x, z = (t, SET_HALF) if side == 0 else (t, -SET_HALF) if side == 1 else \
                (SET_HALF, t) if side == 2 else (-SET_HALF, t)
            sx, sz = (30, 3) if side < 2 else (3, 30)
            kids.append(inst("templates/props/SnowBank", f"Bank{side}_{k}", position=(ox + x, 0, oz + z),
                             scale=(sx, 3, sz)))
    n = 0
    for k in range(28):  # huts round the ring
        a = math.radians(k * 360 / 28 + r.uniform(-3, 3))
        d = r.uniform(RING_INNER + 3, SET_HALF - 6)
        x, z = math.sin(a) * d, math.cos(a) * d
        if max(abs(x), abs(z)) > SET_HALF - 5:
            continue
        kids.append(inst("templates/props/Hut", f"Hut{n}", position=(ox + x, 0, oz + z),
                         rotation=(0, math.degrees(a), 0), scale=(r.uniform(5, 8), r.uniform(3, 4.5), r.uniform(4, 6))))
        n += 1
    for k in range(36):
        a = math.radians(r.uniform(0, 360))
        d = r.uniform(RING_INNER, SET_HALF * 1.3)
        x, z = math.sin(a) * d, math.cos(a) * d
        if max(abs(x), abs(z)) > SET_HALF - 4:
            continue
        kids.append(inst("templates/props/Tree", f"Tree{k}", position=(ox + x, 0, oz + z)))
    # The dump in the middle: crates apart by more than a soldier's cover place behind one (half a crate
    # and 0.7 m) plus the next crate's half and a body, so hiding behind one never puts him inside another.
    dump = []
    while len(dump) < 5:
        p = (r.uniform(-5, 5), r.uniform(-5, 5))
        if all(math.hypot(p[0] - q[0], p[1] - q[1]) > DUMP_SPACING for q in dump):
            dump.append(p)
    for k, (x, z) in enumerate(dump):
        kids.append(inst("templates/props/Crate", f"DumpCrate{k}", position=(ox + x, 0, oz + z),
                         scale=(1.5, 1.5, 1.5)))
    return ent("WinterIsComing", children=kids + [nav_mesh(WINTER_ORIGIN, "winter")])


def city_set():
    """A ruined city: blocks of buildings and ruins round a wide square of rubble, lamps along it."""
    ox, oz = CITY_ORIGIN
    r = random.Random("destructiveCity")
    kids = [inst("templates/props/Pavement", "Ground", position=(ox, 0.01, oz), scale=(2 * SET_HALF, 1, 2 * SET_HALF))]
    for side in range(4):
        x, z, sx, sz = [(0, SET_HALF, 2 * SET_HALF, 2), (0, -SET_HALF, 2 * SET_HALF, 2),
                        (SET_HALF, 0, 2, 2 * SET_HALF), (-SET_HALF, 0, 2, 2 * SET_HALF)][side]
        kids.append(inst("templates/props/Wall", f"CityEdge{side}", position=(ox + x, 0, oz + z), scale=(sx, 8, sz)))
    # Blocks on a 24 m grid with 10 m streets, where they stand outside the square.
    n = 0
    for gx in range(-3, 4):
        for gz in range(-3, 4):
            cx, cz = gx * 24, gz * 24
            if math.hypot(cx, cz) < RING_INNER + 7:
                continue
            ruined = r.random() < 0.3
            kind = "templates/props/Ruin" if ruined else "templates/props/Building"
            h = r.uniform(3, 6) if ruined else r.uniform(8, 22)
            kids.append(inst(kind, f"Block{n}", position=(ox + cx, 0, oz + cz),
                             scale=(r.uniform(10, 14), h, r.uniform(10, 14))))
            n += 1
    for k in range(16):  # rubble heaps round the square's edge
        a = math.radians(k * 22.5 + r.uniform(-5, 5))
        d = r.uniform(RING_INNER, RING_INNER + 6)
        kids.append(inst("templates/props/Crate", f"Rubble{k}", position=(ox + math.sin(a) * d, 0, oz + math.cos(a) * d),
                         rotation=(0, r.uniform(0, 90), 0), scale=(r.uniform(1.5, 3), r.uniform(0.8, 1.6), r.uniform(1, 2))))
    for k in range(12):
        a = math.radians(k * 30)
        kids.append(inst("templates/props/Lamp", f"Lamp{k}",
                         position=(ox + math.sin(a) * (RING_INNER - 2), 0, oz + math.cos(a) * (RING_INNER - 2))))
    return ent("DestructiveCity", children=kids + [nav_mesh(CITY_ORIGIN, "city")])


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
    sx, sz = ox + math.sin(a) * LANE_RADIUS, oz + math.cos(a) * LANE_RADIUS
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
        dist = (16 + (k % 4) * 5 if n in FOG else 22 + (k % 4) * 9) + r.uniform(-2, 2)  # fog: within sight
        side = ((k // 4) - 1.5) * 10 + r.uniform(-3, 3)
        if abs(side) < 4:  # the lane down the middle stays open: exits and prisoners lie at its end
            side = 4 if side >= 0 else -4
        posts.append(ahead(dist, side))
    cover = []
    for k, p in enumerate(posts):
        cpos = (p[0] - fwd[0] * 1.6, 0, p[2] - fwd[1] * 1.6)
        cover.append(inst("templates/props/Sandbags", f"Cover{k}", position=cpos, rotation=(0, face, 0),
                          scale=(2.4, 1.1, 0.8)))
    for k in range(0 if n in FOG else 3):  # cover for the player on the way in (in fog he stays put)
        cover.append(inst("templates/props/Crate", f"PlayerCover{k}", position=ahead(10 + 4 * k, (-6, 6, -10)[k]),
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
        fog_hunts(n, s)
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
        if n in FOG:  # within sight of the spawn, nearer than the posts and their sandbags
            tp = ahead(12, (k - (turret_count - 1) / 2) * 20 + (10 if turret_count == 1 else 0))
        else:
            tp = ahead(48 + 6 * k, (k - (turret_count - 1) / 2) * 14 + (10 if turret_count == 1 else 0))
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
            secondWaveNumberToBeSpawned=split[1], thirdWaveNumberToBeSpawned=split[2],
            spawned_firstWave=True, startedSpawning=True)], children=groups)
        enemies = enemies[foes:]  # the turrets stay with the level; the soldiers come in waves
        handler["waveSystem"] = True
    targets = foes + turret_count  # with waves the count only feeds the kill counter
    handler.update(enemies=[f"{path}/Enemies"], totalEnemies=targets, RemainingNoEnemies=targets)
    if "vehicle" in extra and not missions:
        enemies.append(convoy(path, ahead, face, diff))  # it drives in when the enemies wake
    story, cue = (None, None) if missions else story_dialog(n, path)
    children[1] = ent("Enemies", active=False, children=enemies + ([cue] if cue else []))
    if story:
        children.append(story)
    children[2] = wave_entity
    children.append(ent("Cover", children=cover))

    # Allies: created at the start; in the faction-1 levels losing one fails the level.
    ally_count = d.get("allies", 0)
    if ally_count:
        # In fog the player holds his ground: the allies he protects stand behind him, sheltered by a wall.
        spots = [ahead(-10 if n in FOG else 3, (k - (ally_count - 1) / 2) * 2.5) for k in range(ally_count)]
        if n in FOG:
            cover.append(inst("templates/props/Wall", "AllyShelter", position=ahead(-7, 0), rotation=(0, face, 0),
                              scale=(12, 2.6, 0.6)))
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
        # Beside the lane, clear of every post and its sandbags: a soldier inside the house is out of
        # every shot's reach.
        side = -12
        while any(math.hypot(ahead(12, side)[0] - p[0], ahead(12, side)[2] - p[2]) < 3 * math.sqrt(2) + 2.5
                  for p in posts):
            side -= 1
        children.append(inst("templates/props/Hut", "House", position=ahead(12, side), scale=(6, 4, 6)))
        handler["removeHouse"] = f"{path}/House"

    # In fog the joystick is hidden until the bomb is down: the planting site is where the player stands.
    end_point = spawn_pos if n in FOG and "bomb" in extra else ahead(60, 0)

    if n in POW and not missions:
        # The prisoner: shown when the guards are down; reaching him plays the rescue and ends the level.
        children.append(ent("Pow", active=False, position=end_point, rotation=(0, face, 0), children=[
            ent("RescueZone", position=(0, 1.5, -2), components=[
                comp("BoxCollider", isTrigger=True, size=[10, 3, 2]),
                comp("PlayCutScene", cutScene=f"{path}/Pow/Rescue", pow=f"{path}/Pow/Prisoner")]),
            ent("Rescue", active=False, position=(4, 2.5, -6), components=[comp("Camera", enabled=False)]),
            ent("Prisoner", components=some(comp("AnimationController", parameters=["standUp"]),
                                           mesh("capsule", "#3a5b7a"))),
        ]))
        handler["pow"] = f"{path}/Pow"
    if "trigger" in extra and n not in POW or ("trigger" in extra and missions):
        # The way out: walking into it completes the level.
        armed_later = n == 18 and not missions  # its checkpoint arms it (tools/scripted.py)
        children.append(ent("ExitZone", position=(end_point[0], 1.5, end_point[2]), rotation=(0, face, 0), components=some(
            comp("BoxCollider", enabled=False if armed_later else None, isTrigger=True, size=[12, 3, 3]),
            comp("LevelCompleteTriggerHandler"), mesh("box", "#40c040"))))
        if armed_later:
            children.extend(scripted.level18_way_out(path, ahead, end_point))
    if "cutscene" in extra:
        # An authored opening cutscene (tools/cutscenes.py); level 4's is the campaign's first, where the
        # marker puts the weapon in hand.
        children.append(cutscenes.opening(path, ahead, face, draw_weapon=(n == 4 and not missions)))
        handler["containsCutScene"] = True
        handler["cutScene"] = f"{path}/CutScene"
    if "closing" in extra:
        children.append(cutscenes.closing(path, end_point, face))
        handler["cutScene"] = f"{path}/CutScene"
    if "destruction" in extra or "bomb" in extra:
        # The planting site, shown when the guards are down; the planted bomb starts the countdown and its
        # blast completes the level.
        children.append(ent("FinalDestination", active=False, position=end_point, components=some(
            comp("BoxCollider", isTrigger=True, size=[4, 3, 4], center=[0, 1.5, 0]),
            comp("PlantingTrigger", bombPlantingBtn="/Gameplay/Canvas/GP2/PlantBomb"),
            mesh("cylinder", "#e0c020"))))
        children.append(ent("BombCountdown", active=False, components=[
            comp("TimeScript", TimerText="/Gameplay/Canvas/BombTimer/Text#Text", TimerVal=BOMB_FUSE, mm_ss=True)]))
        handler.update(hasEndDestruction=True, finalDestination=f"{path}/FinalDestination",
                       TimeHandler=f"{path}/BombCountdown")
    if "destruction" in extra:
        # The target building: intact until the charge goes off, then in ruins.
        children.append(ent("Original", children=[
            inst("templates/props/Building", "Depot", position=ahead(66, 0), scale=(10, 8, 10))]))
        children.append(ent("Destroyed", active=False, children=[
            inst("templates/props/Ruin", "DepotRuin", position=ahead(66, 0), scale=(11, 2.5, 11))]))
        handler.update(_originalStuff=[f"{path}/Original"], _destructiveStuff=[f"{path}/Destroyed"])
    keep_places_on_the_mesh(children, which, spawn_pos)
    return ent(f"Level{n}", active=False, components=[comp("Level_EventHandler", **handler)], children=children)


# How far a place a body stands at keeps from a prop's side: the navigation mesh's margin round scenery
# (the agent radius, rounded up to whole cells) and a little more, so the place lies on the mesh.
PLACE_CLEARANCE = 0.8
# A cover place may lie nearer a prop: an NPC takes the mesh's nearest point to it (within 0.8 m).
COVER_CLEARANCE = 0.5


def turned_footprints(scenery):
    """(x, z, half width x, half width z, yaw in degrees) of every prop of a list that stands on the ground."""
    out = []
    for kid in scenery:
        if "template" not in kid or "position" not in kid:
            continue
        kind = kid["template"].rsplit("/", 1)[-1]
        if kind in ("Ground", "Snowfield", "Pavement"):
            continue
        x, _, z = kid["position"]
        if kind == "Turret":
            out.append((x, z, 1.2, 1.2, 0.0))
            continue
        if not kid["template"].startswith("templates/props/"):
            continue
        if kind == "Tree":
            out.append((x, z, 0.35, 0.35, 0.0))
            continue
        sx, _, sz = kid.get("scale", [1, 1, 1])
        if kind == "Lamp":
            sx, sz = 0.2, 0.2
        out.append((x, z, sx / 2, sz / 2, kid.get("rotation", [0, 0, 0])[1]))
    return out


def level_footprints(children, which):
    """The footprints of the set's props and of the level's own scenery (cover, houses, targets)."""
    props = []

    def collect(e):
        props.append(e)
        for c in e.get("children", []):
            collect(c)
    for c in children:
        collect(c)
    return turned_footprints((winter_set() if which == "winter" else city_set())["children"]) + turned_footprints(props)


def clear_of(feet, x, z, body):
    """Whether a body at (x, z) keeps `body` metres from every footprint, each box turned by its yaw."""
    for px, pz, hx, hz, yaw in feet:
        a = math.radians(yaw)
        dx, dz = x - px, z - pz
        # Into the box's own axes (the engine turns +z towards +x by the yaw).
        lx = dx * math.cos(a) - dz * math.sin(a)
        lz = dx * math.sin(a) + dz * math.cos(a)
        if abs(lx) < hx + body and abs(lz) < hz + body:
            return False
    return True


def clear_place(feet, p):
    """`p`, or the nearest point round it (rings of half a metre) clear of every footprint."""
    if clear_of(feet, p[0], p[2], PLACE_CLEARANCE):
        return p
    for ring in range(1, 13):
        for k in range(16):
            a = math.radians(k * 22.5)
            q = (p[0] + math.sin(a) * ring * 0.5, p[1], p[2] + math.cos(a) * ring * 0.5)
            if clear_of(feet, q[0], q[2], PLACE_CLEARANCE):
                return q
    return p


def keep_places_on_the_mesh(children, which, spawn_pos):
    """A crate whose cover place (behind it as the player's start sees it) lies inside another prop moves
    sideways until it does not; then route points and ally starts that fell on a prop move beside it."""
    for c in children:
        if c.get("name") != "Cover":
            continue
        for k, piece in enumerate(c["children"]):
            if piece.get("template", "").rsplit("/", 1)[-1] not in ("Crate", "Sandbags"):
                continue  # tagged "Cover": an NPC hides behind these alone
            x, _, z = piece["position"]
            sx, _, sz = piece.get("scale", [1, 1, 1])
            others = level_footprints([e for e in children if e is not c] +
                                      [o for j, o in enumerate(c["children"]) if j != k], which)
            for _ in range(12):
                dx, dz = x - spawn_pos[0], z - spawn_pos[2]
                d = math.hypot(dx, dz) or 1.0
                reach = 0.5 * max(sx, sz) + 0.7
                if clear_of(others, x + dx / d * reach, z + dz / d * reach, COVER_CLEARANCE):
                    break
                # Sideways across the line the player sees it on, half a metre at a time.
                x, z = x - dz / d * 0.5, z + dx / d * 0.5
            piece["position"] = [rnd(x), piece["position"][1], rnd(z)]
    feet = level_footprints(children, which)
    for c in children:
        if c.get("name") in ("Routes", "AllySpawns"):
            for holder in c["children"]:
                for point in holder.get("children", [holder]) if c["name"] == "Routes" else [holder]:
                    point["position"] = [rnd(v) for v in clear_place(feet, point["position"])]


def fog_hunts(n, soldier_instance):
    """In fog the joystick and the sprint button are hidden: the player fights from where he stands, so the
    level's soldiers come to him (his spawn has the view)."""
    if n in FOG:
        fields = soldier_instance["overrides"][0]["fields"]
        fields["huntPlayer"] = True
        fields.pop("walkOnPatrol", None)  # a patrol would keep him out of reach


def convoy(path, ahead, face, diff):
    """A patrol jeep that drives in from the far side with three soldiers, who get out and take positions;
    the backup group comes on when it arrives. Neither counts towards the level's targets, so the jeep
    destroyed on the way counts no kill either."""
    start, stop = ahead(90, -20), ahead(45, -20)
    base = f"{path}/Enemies/Convoy"
    soldiers = []
    for k in range(3):
        sp = (start[0], 1, start[2])
        out = [(stop[0] + k * 0.6, 1, stop[2]), (stop[0] + k * 0.6 + 1.5, 1, stop[2]),
               (stop[0] + k * 0.6 + 1.5, 0, stop[2] + 1), (stop[0] + k * 1.5 + 4, 0, stop[2] - 6)]
        soldiers.append(ent(f"Soldier{k + 1}", tag="NPC", position=(k * 0.6 - 0.6, 1, 0), components=some(
            comp("CharacterDamage", hitPoints=diff["hitPoints"], bodyRemovalTime=8,
                 onDie=[call(base + "/Jeep#VehicleController", "EnemyInVehicleKilled")]),
            comp("AI", factionNum=2, CharacterDamageComponent=f"{base}/Jeep/Soldier{k + 1}#CharacterDamage",
                 sightRange=diff["sightRange"],
                 attackRange=diff["attackRange"], shotDamage=diff["shotDamage"], accuracy=diff["accuracy"],
                 fireRate=diff["fireRate"], fireSnd="enemyShot"),
            comp("AnimationController", parameters=["walk", "jump", "idle"]),
            comp("PathMover", points=[list(map(rnd, q)) for q in out], speed=2, playOnStart=False),
            comp("WaypointEvent", waypoint=1, onReached=[call(base + "/Jeep#VehicleController", "ReachedOnEdge")]),
            comp("WaypointEvent", waypoint=2, onReached=[call(base + "/Jeep#VehicleController", "ReachedOnGround")]),
            comp("WaypointEvent", waypoint=3, onReached=[call(base + "/Jeep#VehicleController", "ReachedOnLastPoint")]),
            comp("CapsuleCollider", radius=0.35, height=1.8, center=[0, 0.9, 0]),
            comp("AudioSource", playOnAwake=False, spatialBlend=1))))
    jeep = ent("Jeep", position=start, rotation=(0, face + 180, 0), components=[
        comp("VehicleController", _vehicleEnemy=base + "/Backup/Group", _soldiers=[f"{base}/Jeep/Soldier{k + 1}" for k in range(3)],
             _enemiesInside=3, countsTowardTargets=False),
        comp("PathMover", points=[list(map(rnd, start)), list(map(rnd, stop))], speed=6, playOnStart=False),
        comp("WaypointEvent", waypoint=1, onReached=[call(base + "/Jeep#VehicleController", "ReachedOnDestination")])],
        children=some(
            ent("Body", position=(0, 0.9, 0), scale=(2, 1.2, 4), components=some(
                comp("BoxCollider", size=[1, 1, 1]), mesh("box", "#4d5a3a"),
                comp("KeyframeAnimation", clip="jeepDrive", length=1, loop=True, playAutomatically=True))),
            ent("WheelL", position=(-1.1, 0.4, 1.2), components=some(comp("Rotate", rot=[360, 0, 0]), mesh("cylinder", "#202020"))),
            ent("WheelR", position=(1.1, 0.4, 1.2), components=some(comp("Rotate", rot=[360, 0, 0]), mesh("cylinder", "#202020"))),
            ent("FuelTank", position=(0, 0.6, -1.8), components=[
                comp("SphereCollider", radius=0.4),
                comp("ExplosiveObject", hitPoints=60, damageDelay=0.1, blastRadius=3, explosionDamage=150, blastForce=4,
                     explosionSnd="explosion", onDetonate=[call(base + "/Jeep#VehicleController", "JeepDestroyed")]),
                comp("AudioSource", playOnAwake=False, spatialBlend=1)]),
            *soldiers))
    backup = ent("Backup", children=[ent("Group", active=False, children=[
        inst("templates/actors/Soldier", "Soldier", position=ahead(48, -14 + 3 * k), overrides=[
            override(type_="AI", huntPlayer=True, shotDamage=diff["shotDamage"], accuracy=diff["accuracy"])])
        for k in range(2)])])
    return ent("Convoy", children=[jeep, backup])


def environment():
    """Both sets (switched on by the controller) over one floor that is always there: the player rig waits
    at the origin, between the sets, until the level start moves it to its spawn."""
    return ent("Environment", children=[
        inst("templates/props/Ground", "Floor", position=(0, 0, 0), scale=(500, 1, 300)),
        inst("templates/env/WinterIsComing", "WinterIsComing", active=False),
        inst("templates/env/DestructiveCity", "DestructiveCity", active=False),
        ent("Sun", rotation=(50, -30, 0), components=[comp("Light", intensity=1, directional=True)]),
    ])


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
    env = environment()
    # Scenery and levels come first: the controller's creation step activates a level, which must exist.
    return {"entities": [env, ent("Levels", children=levels),
                         inst("templates/gameplay/Shell", "Gameplay",
                              overrides=[override(type_="Gameplay_Script_Handler", **fields)])]}


# ---------------------------------------------------------------------------------------------- survival

SURVIVAL_WAVES = 8


def prop_footprints(scenery):
    """(x, z, half width x, half width z) of every prop of a set that stands on the ground; a turned prop
    counts as wide as its diagonal either way."""
    out = []
    for kid in scenery["children"]:
        if "template" not in kid:  # the navigation mesh's holder stands on nothing
            continue
        kind = kid["template"].rsplit("/", 1)[-1]
        if kind in ("Ground", "Snowfield", "Pavement"):
            continue
        x, _, z = kid["position"]
        if kind == "Tree":
            out.append((x, z, 0.35, 0.35))
            continue
        sx, _, sz = kid.get("scale", [1, 1, 1])
        if kind == "Lamp":
            sx, sz = 0.2, 0.2
        if kid.get("rotation", [0, 0, 0])[1] % 360:
            sx = sz = math.hypot(sx, sz)
        out.append((x, z, sx / 2, sz / 2))
    return out


def clear_of_props(footprints, x, z, body=0.5):
    return all(abs(x - px) > hx + body or abs(z - pz) > hz + body for px, pz, hx, hz in footprints)


def survival_wave_template(arena, k):
    """Wave k of an arena: 2 + k soldiers from the arena's edges, hunting the player, tougher every wave."""
    r = random.Random(f"survival{arena}{k}")
    count = 2 + k
    t = k / (SURVIVAL_WAVES - 1)
    members = []
    ox, oz = WINTER_ORIGIN if arena == "Hut" else CITY_ORIGIN
    props = prop_footprints(winter_set() if arena == "Hut" else city_set())
    for j in range(count):
        while True:  # never inside scenery, where no shot would reach him
            a = math.radians(r.uniform(0, 360))
            dist = r.uniform(35, 55)
            pos = (math.sin(a) * dist, 0, math.cos(a) * dist)
            if clear_of_props(props, ox + pos[0], oz + pos[2]):
                break
        members.append(inst("templates/actors/Soldier", "Soldier", position=pos,
                            rotation=(0, math.degrees(a) + 180, 0), overrides=[
            override(type_="AI", huntPlayer=True, sightRange=60, attackRange=round(18 + 8 * t),
                     shotDamage=round(3 + 5 * t, 1), accuracy=round(0.3 + 0.25 * t, 2), fireRate=round(1.1 - 0.4 * t, 2)),
            override(type_="CharacterDamage", hitPoints=round(90 + 90 * t))]))
    return ent(f"{arena}Wave{k}", active=False, children=members)


def survival_scene():
    """Survival: the hut arena in the winter set (start points 0 to 4), the city arena in the ruined city (5
    to 7), eight authored waves in each that start again with fresh enemies after the last."""
    hut = (WINTER_ORIGIN[0], WINTER_ORIGIN[1])
    city = (CITY_ORIGIN[0], CITY_ORIGIN[1])
    starts = []
    for k in range(5):
        a = math.radians(k * 72)
        starts.append(ent("Start", position=(hut[0] + math.sin(a) * 12, 0, hut[1] + math.cos(a) * 12),
                          rotation=(0, k * 72 + 180, 0)))
    for k in range(3):
        a = math.radians(k * 120 + 45)
        starts.append(ent("Start", position=(city[0] + math.sin(a) * 14, 0, city[1] + math.cos(a) * 14),
                          rotation=(0, k * 120 + 225, 0)))
    props = prop_footprints(winter_set()) + prop_footprints(city_set())
    for start in starts:
        x, _, z = start["position"]
        if not clear_of_props(props, x, z):
            raise SystemExit(f"levelgen: a survival start point at ({x}, {z}) stands inside scenery")
    waves = {}
    for arena in ("Hut", "City"):
        waves[arena] = [inst(f"templates/survival/{arena}Wave{k}", f"Wave{k}") for k in range(SURVIVAL_WAVES)]
    survival = ent("Survival", components=[comp(
        "Survival_Script_Handler",
        randomPlayerSpawningArea=[f"/Survival/StartPoints/Start[{k}]" for k in range(len(starts))],
        fpsPlayer="/Gameplay/PlayerRig/Player", enemies_InHut_Parent="/Survival/Hut/Enemies",
        enemies_InCity_Parent="/Survival/City/Enemies", winterIsComing="/Environment/WinterIsComing",
        destoryedCity="/Environment/DestructiveCity", timerScript="/WarmUp",
        hutWaveTemplates=[f"templates/survival/HutWave{k}" for k in range(SURVIVAL_WAVES)],
        cityWaveTemplates=[f"templates/survival/CityWave{k}" for k in range(SURVIVAL_WAVES)])], children=[
        ent("StartPoints", children=starts),
        ent("Hut", position=(hut[0], 0, hut[1]), children=[ent("Enemies", children=waves["Hut"])]),
        ent("City", position=(city[0], 0, city[1]), children=[ent("Enemies", children=waves["City"])]),
    ])
    env = environment()
    fields = {"isInSurvivalMode": True, "isInStoryMode": False, "selectedLevel_Prefs": 0,
              "winterIsComing": "/Environment/WinterIsComing", "destructiveCity": "/Environment/DestructiveCity",
              "directionalLight": "/Environment/Sun", "objectiveText": [], "secObjective": []}
    chooser, asleep = scripted.survival_gun_chooser(btn)
    mark_keys(chooser, {"Main/Fight": {"isDefault": True}, "Guns/Rifle": {"isDefault": True},
                        "Guns/Back": {"isCancel": True}})
    return {"entities": [
        env,
        # Before the gameplay shell, so its loading screen, pause, fade and outcome dialogs draw over the chooser
        # (a player killed before choosing must see the fail dialog).
        chooser,
        inst("templates/gameplay/Shell", "Gameplay", overrides=[override(type_="Gameplay_Script_Handler", **fields),
                                                               asleep]),
        survival,
        # Survival has no objective dialog to confirm: the controls come on once the loading screen is gone.
        ent("ShowControls", components=[comp("KeyframeAnimation", clip="start", length=0.1, playAutomatically=True,
                                             events=[call("/Gameplay#Gameplay_Script_Handler",
                                                          "disable_game_play_buttons_on_start", 2.0)],
                                             eventTimes=[0])]),
        # The warm-up countdown on a canvas of its own, so its panel shows only while it counts.
        ent("WarmUp", active=False, components=[
            comp("TimeScript", TimerText="/WarmUp/Panel/Text#Text", TimerVal=10, mm_ss=False), comp("Canvas")],
            children=[
            ent("Panel", components=[comp("UITransform", anchoredPosition=[0, -110], size=[300, 100], anchor=[0.5, 1]),
                                     comp("Image", picture="panel")], children=[
                ent("Title", components=[comp("UITransform", anchoredPosition=[0, 25], size=[280, 30]),
                                         comp("Text", text="下一波敌人")]),
                ent("Text", components=[comp("UITransform", anchoredPosition=[0, -15], size=[200, 44]),
                                        comp("Text", color=[1, 1, 0, 1], fontSize=36)])])]),
    ]}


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


def video_parts(size, text):
    """A video button's play icon at its left end and its label beside it, clear of the icon."""
    w, h = size
    icon = min(h - 16, 32)
    return [ent("Label", components=[comp("UITransform", anchoredPosition=[(icon + 8) / 2, 0], size=[w - icon - 24, h]),
                                     comp("Text", text=text, fontSize=18)]),
            ent("Play", components=[comp("UITransform", anchoredPosition=[-w / 2 + 8 + icon / 2, 0], size=[icon, icon]),
                                    comp("Image", picture="iconVideo")])]


def ui(name, picture=None, text=None, pos=None, size=None, active=None, components=None, children=None):
    """An interface element: an optional picture and label, placed on the canvas."""
    comps = []
    if pos is not None or size is not None:
        f = {}
        if pos is not None:
            f["anchoredPosition"] = list(pos)
        if size is not None:
            f["size"] = list(size)
        comps.append(comp("UITransform", **f))
    if picture:
        comps.append(comp("Image", picture=picture))
    comps += components or []
    kids = list(children or [])
    if text is not None and picture == "buttonVideo" and size:
        kids = video_parts(size, text) + kids
    elif text is not None:
        # Under an icon its name; on a button across it.
        under = [comp("UITransform", anchoredPosition=[0, -(size[1] / 2 + 16)], size=[160, 28])] \
            if picture and picture.startswith("icon") and size else []
        kids.insert(0, ent("Label", components=under + [comp("Text", text=text)]))
    return ent(name, active=active, components=comps or None, children=kids or None)


def btn(name, calls, text=None, picture="button", pos=None, size=(160, 56), active=None, extra=None, children=None):
    return ui(name, picture, text, pos, size, active,
              [comp("Button", onClick=calls)] + (extra or []), children)


MENU = "/Menu#Menus_Script_Handler"

# Beside the settings (not instead of them): the window's options screen of controls, look, display and
# language (docs/options.md), opened by a button of the settings dialog and of the pause dialog. The key O
# presses it too while it is on screen.
OPTIONS_LABEL = "选项"
OPTIONS_KEY = "O"


def options_button(name, text, picture, pos, size, path="."):
    """The button that opens the options screen; `path` names it (a scene file's paths are absolute)."""
    return ent(name, components=[
        comp("UITransform", anchoredPosition=list(pos), size=list(size)), comp("Image", picture=picture),
        comp("OptionsButton"), comp("Button", onClick=[call(path + "#OptionsButton", "open")], key=OPTIONS_KEY)],
        children=[ent("Label", components=[comp("Text", text=text)])])
ADS = "/Menu#AdIconHandler"


def act(path, on):
    return call(path + "#Activation", "SetActive", on)


def quality_button(name, level, label, picture, x):
    """A quality button of the settings dialog: its label right of the level bars its picture draws."""
    return btn(name, [call(MENU, "changeQuality_Settings", level)], None, picture, (x, 70), (120, 48), children=[
        ent("Label", components=[comp("UITransform", anchoredPosition=[18, 0], size=[80, 48]),
                                 comp("Text", text=label, fontSize=18)])])


def settings_slider(name, icon, label, y, op):
    """A volume slider of the settings dialog: its name and its icon (square) on its left."""
    return ent(name, components=[comp("UITransform", anchoredPosition=[60, y], size=[300, 32]),
                                 comp("Slider", value=1, onValueChanged=[call("/SoundManager#SoundManager_Script", op)])],
               children=[ent("Icon", components=[comp("UITransform", anchoredPosition=[-178, 0], size=[40, 40]),
                                                 comp("Image", picture=icon)]),
                         ent("Label", components=[comp("UITransform", anchoredPosition=[-240, 0], size=[80, 40]),
                                                  comp("Text", text=label, color=[1, 1, 1, 1])])])


def boost_price(coins):
    """A boost's price in the store, under its name."""
    return ent("Price", components=[comp("UITransform", anchoredPosition=[0, -96], size=[150, 28]),
                                    comp("Text", text=f"{coins} 金币", color=[1, 0.85, 0.3, 1], fontSize=22)])


def weapon_stat_text(w):
    return (f"{w['name']}  伤害 {w['damage']}  射速 {round(1 / w['fireRate'], 1)} 发/秒  弹匣 {w['clip']}  "
            f"射程 {w['range']} 米")


# The main menu's buttons that leave its screen, or open a dialog over it: the large banner belongs to the
# main menu alone and goes with them (the back button's return shows it again).
LEAVES_MAIN_MENU = ("Play", "Store", "Settings", "AboutUs", "RateUs", "Splash", "Promo")


def hide_big_banner_on_leave(main_menu):
    for name in LEAVES_MAIN_MENU:
        b = next(c for c in child_at(main_menu, name)["components"] if c["type"] == "Button")
        b["fields"]["onClick"] = [call(MENU, "HideBigBanner")] + b["fields"].get("onClick", [])
    return main_menu


# The menu's dialogs and their keys (paths below the menu canvas, or the store's own).
MENU_DIALOG_KEYS = {
    "Settings/Close": {"isDefault": True, "isCancel": True},
    "AboutUs/Close": {"isDefault": True, "isCancel": True},
    "RateUs/Rate": {"isDefault": True},
    "RateUs/Close": {"isCancel": True},
    "Promo/Close": {"isCancel": True},
    "NotEnoughCoins/Close": {"isDefault": True, "isCancel": True},
}
STORE_DIALOG_KEYS = {
    "Close": {"isCancel": True},
    "NotEnoughCoins/Close": {"isDefault": True, "isCancel": True},
}


def mark_keys(root, keys):
    for path, fields in keys.items():
        with_fields(child_at(root, path), "Button", **fields)
    return root


def menu_scene(tables):
    """The main menu with every screen and dialog: selection of 25 levels, 25 missions and survival, the
    weapon selection with the eight weapons, the boost store, settings, about us, rate us, promotion."""
    pages = tables["pages"]
    weapons = sorted(tables["weapons"], key=lambda w: w["id"])
    level_buttons = []
    for n in range(1, LEVEL_COUNT + 1):
        path = f"/Canvas/Selection/LevelPanel/Content/Level{n}"
        level_buttons.append(btn(f"Level{n}", [call(MENU, "selectedLevel", n), call(MENU, "PlayLevel", path + "/Lock")],
                                 picture="button", pos=(-360 + ((n - 1) % 5) * 180, 160 - ((n - 1) // 5) * 80),
                                 size=(150, 64), children=[ui("Lock", "iconLock", pos=(60, 20), size=(28, 28)),
                                                           ui("Number", text=str(n))]))
    mission_buttons = []
    for n in range(1, LEVEL_COUNT + 1):
        path = f"/Canvas/Selection/MissionPanel/Mission{n}"
        mission_buttons.append(btn(f"Mission{n}", [call(MENU, "selectedLevel", n),
                                                   call(MENU, "PlayMission", path + "/Lock")],
                                   picture="button", pos=(-360 + ((n - 1) % 5) * 180, 160 - ((n - 1) // 5) * 80),
                                   size=(150, 64), children=[ui("Lock", "iconLock", pos=(60, 20), size=(28, 28)),
                                                             ui("Number", text=f"任务 {n}", pos=(-12, 0), size=(122, 64))]))
    coins = lambda: ui("Coins", "iconCoin", pos=(520, 320), size=(160, 48), children=[
        ent("Text", components=[comp("Text", text="0")])])

    main_menu = ent("MainMenu", components=[comp("Image", picture="menuBackground")], children=[
        ent("Coins", components=[comp("UITransform", anchoredPosition=[-110, -40], size=[180, 44], anchor=[1, 1]),
                                 comp("Image", picture="panel"), comp("Text", text="0")]),
        ent("Title", components=[comp("UITransform", anchoredPosition=[0, 200], size=[360, 180]),
                                 comp("Image", picture="logo")], children=[
            ent("Text", components=[comp("UITransform", anchoredPosition=[0, -110], size=[400, 60]),
                                    comp("Text", text="余烬前线", fontSize=48)])]),
        ent("NativeAd", components=[comp("Activation")]),
        btn("Play", [call(MENU, "playButton"), call(ADS, "ModeSeletion_EnableAd")], "开始游戏", "buttonOk", (0, 0),
            (240, 72)),
        btn("Store", [call(MENU, "storeDisplay")], "商店", "iconStore", (-450, -200), (72, 72)),
        btn("Settings", [call(MENU, "settingsDialoug", True)], "设置", "iconSettings", (-300, -200), (72, 72)),
        btn("AboutUs", [call(MENU, "aboutUsDialoug", True)], "关于我们", "button", (-150, -200), (130, 56)),
        btn("RateUs", [call(MENU, "rateDialogueBtnPressed", True)], "评分", "button", (0, -200), (130, 56)),
        btn("MoreApps", [call(MENU, "moreAppsButton")], "更多游戏", "button", (150, -200), (130, 56)),
        btn("Privacy", [call(MENU, "privacyButton_Click")], None, "privacyDefault", (300, -200), (120, 40)),
        btn("Splash", [call("/Canvas/MainMenu/Splash#UI_Back", "LoadHUB")], "片头", "button", (-520, 320), (100, 40),
            extra=[comp("UI_Back")]),
        btn("Promo", [act("/Canvas/Promo", True)], "精选游戏", "button", (450, -200), (130, 56)),
    ])
    selection = ent("Selection", active=False, components=[comp("Image", picture="menuBackground")], children=[
        ent("Coins", components=[comp("UITransform", anchoredPosition=[-110, -40], size=[180, 44], anchor=[1, 1]),
                                 comp("Image", picture="panel"), comp("Text", text="0")]),
        btn("Back", [call(MENU, "backButton"), act("/Canvas/Selection/Modes", True),
                     act("/Canvas/Selection/LevelPanel", False), act("/Canvas/Selection/MissionPanel", False)],
            "返回", "iconHome", (-560, 320), (64, 64)),
        ent("Modes", components=[comp("Activation")], children=[
            btn("Levels", [call(ADS, "ModeSeletion_DisableAd"), act("/Canvas/Selection/Modes", False),
                           act("/Canvas/Selection/LevelPanel", True)], "战役模式", "button", (-300, 0), (220, 120)),
            btn("Missions", [call(ADS, "ModeSeletion_DisableAd"), call(ADS, "MissionSelection_EnableAd"),
                             act("/Canvas/Selection/Modes", False), act("/Canvas/Selection/MissionPanel", True)],
                "任务模式", "button", (0, 0), (220, 120)),
            ent("IconAd", components=[comp("AdIconPlacement", sceneIndex=10)]),
            btn("Survival", [call(MENU, "playSurvivalMode")], None, "button", (300, 0), (220, 120), children=[
                ui("Lock", "iconLock", pos=(80, 40), size=(32, 32)), ui("Label", text="生存模式"),
                ui("Lock2", text="通关第五关后解锁", pos=(0, -80), size=(260, 30))]),
        ]),
        ent("LevelPanel", active=False, components=[
            comp("Activation"), comp("LevelSelection", nativeAdObject="/Canvas/Selection/LevelPanel/NativeAd")],
            children=[
                ent("NativeAd"),
                ent("Content", position=(100, 0, 0), children=level_buttons),
                btn("Video", [call(MENU, "showRewardedAd")], "看视频解锁下一关", "buttonVideo", (400, -300), (220, 56)),
                btn("Back", [act("/Canvas/Selection/LevelPanel", False), act("/Canvas/Selection/Modes", True)],
                    "返回", "button", (-400, -300), (120, 56)),
            ]),
        ent("MissionPanel", active=False, components=[comp("Activation")], children=mission_buttons + [
            btn("Back", [call(ADS, "MissionSelection_DisableAd"), act("/Canvas/Selection/MissionPanel", False),
                         act("/Canvas/Selection/Modes", True)], "返回", "button", (-400, -300), (120, 56)),
            ent("IconAd", components=[comp("AdIconPlacement", sceneIndex=11)]),
        ]),
    ])
    ws = "/Canvas/WeaponSelection"
    stats = [ent(f"Stat{k}", active=k == 0, components=[comp("UITransform", anchoredPosition=[0, -120], size=[900, 40]),
                                                         comp("Text", text=weapon_stat_text(w))],
                 children=[ui("Card", "card" + w["entity"], pos=(0, 240), size=(180, 90))])
             for k, w in enumerate(weapons)]
    weapon_selection = ent("WeaponSelection", active=False, components=[
        comp("Image", picture="menuBackground"), comp("Activation"),
        comp("WeaponSelection_Handler", canvas="/Canvas#Canvas", weaponsObjects="/Weapons", weaponCamera="/Weapons/Camera",
             moveLeft=ws + "/Left", moveRight=ws + "/Right", weapons=[f"/Weapons/Model{k}" for k in range(8)],
             weaponStats=[f"{ws}/Stats/Stat{k}" for k in range(8)], lockedWeapon=ws + "/Locked",
             selectButton=ws + "/Select", unlockButton=ws + "/Unlock", unlockEffects=ws + "/UnlockEffects",
             buyGrandeButton=ws + "/Grenade", cameraLookAt_ZAxis=[2.0 * k for k in range(8)],
             CashText=ws + "/Unlock/Price")],
        children=[
            ent("Coins", components=[comp("UITransform", anchoredPosition=[-110, -40], size=[180, 44], anchor=[1, 1]),
                                     comp("Image", picture="panel"), comp("Text", text="0")]),
            btn("Left", [call(ws + "#WeaponSelection_Handler", "moveState", "Left")], "<", "button", (-400, 0), (64, 64)),
            btn("Right", [call(ws + "#WeaponSelection_Handler", "moveState", "Right")], ">", "button", (400, 0), (64, 64)),
            ui("Locked", "iconLock", pos=(0, 36), size=(64, 64)),
            btn("Select", [call(ws + "#WeaponSelection_Handler", "selectWeapon")], "选择", "buttonOk", (0, -220)),
            btn("Unlock", [call(ws + "#WeaponSelection_Handler", "unlockWeapon")], "解锁", "button", (0, -220),
                active=False, children=[ent("Price", components=[
                    comp("UITransform", anchoredPosition=[0, 55], size=[300, 36]),
                    comp("Text", text="", color=[1, 0.85, 0.3, 1])])]),
            ent("UnlockEffects", active=False),
            btn("Grenade", [call(ws + "#WeaponSelection_Handler", "buyGrenade")], None, "iconGrenade", (300, -220), (72, 72),
                children=[ent("Count", components=[comp("UITransform", anchoredPosition=[0, -52], size=[60, 28]),
                                                   comp("Text", text="0", fontSize=22),
                                                   comp("KeyframeAnimation", clip="grenadeBump", length=0.5)])]),
            btn("Store", [call(ws + "#WeaponSelection_Handler", "openStore"), call(MENU, "storeDisplay")], "商店",
                "iconStore", (-300, -220), (72, 72)),
            btn("Back", [call(ws + "#WeaponSelection_Handler", "notInWeaponSelection"), act(ws, False)], "返回",
                "iconHome", (-560, 320), (64, 64)),
            ent("Stats", children=stats),
            ent("IconAd", components=[comp("AdIconPlacement", sceneIndex=12),
                                      comp("UITransform", anchoredPosition=[300, 200], size=[80, 80])]),
        ])
    dlg = lambda: comp("UITransform", anchoredPosition=[0, 0], size=[640, 420])
    settings = ent("Settings", active=False, components=[dlg(), comp("Image", picture="dialog")], children=[
        ent("Title", components=[comp("UITransform", anchoredPosition=[0, 168], size=[600, 50]),
                                 comp("Text", text="设置", color=[1, 1, 1, 1], fontSize=32)]),
        quality_button("Low", 1, "低画质", "lowOff", -140),
        quality_button("Medium", 2, "中画质", "mediumOn", 0),
        quality_button("High", 3, "高画质", "highOff", 140),
        settings_slider("Effects", "iconSound", "音效", -5, "changeVolume"),
        settings_slider("Music", "iconMusic", "音乐", -55, "changeMusic_Vol"),
        options_button("Options", OPTIONS_LABEL, "button", (-80, -120), (120, 48), "/Canvas/Settings/Options"),
        btn("Close", [call(MENU, "settingsDialoug", False)], "关闭", "button", (80, -120), (120, 48)),
    ])
    about = ent("AboutUs", active=False, components=[dlg(), comp("Image", picture="dialog")], children=[
        ent("Title", components=[comp("UITransform", anchoredPosition=[0, 168], size=[600, 50]),
                                 comp("Text", text="关于我们", fontSize=32)]),
        ent("Text", components=[comp("UITransform", anchoredPosition=[0, 60], size=[580, 180]), comp("Text", text="")]),
        btn("Facebook", [call(MENU, "visitFacebook")], None, "iconFacebook", (-120, -60), (56, 56)),
        btn("YouTube", [call(MENU, "visitYoutube")], None, "iconYoutube", (-40, -60), (56, 56)),
        btn("Twitter", [call(MENU, "visitTwitter")], None, "iconTwitter", (40, -60), (56, 56)),
        btn("GooglePlus", [call(MENU, "visitGooglePlus")], None, "iconInstagram", (120, -60), (56, 56)),
        btn("Close", [call(MENU, "aboutUsDialoug", False)], "关闭", "button", (0, -120), (120, 48)),
    ])
    rate = ent("RateUs", active=False, components=[dlg(), comp("Image", picture="dialog"), comp(
        "handleRateUs", whiteStar="starWhite", YellowStar="starYellow",
        Stars=[f"/Canvas/RateUs/Star{k}" for k in range(1, 6)], RateUsButton="/Canvas/RateUs/RateNow",
        ThanksNote="/Canvas/RateUs/Thanks", gamePage=pages["store"])], children=[
        ent("Title", components=[comp("UITransform", anchoredPosition=[0, 168], size=[600, 50]),
                                 comp("Text", text="喜欢这款游戏吗？", fontSize=32)]),
        btn("Rate", [call(MENU, "rateUSButton")], "去评分", "buttonOk", (-140, -80), (120, 48)),
        btn("Dislike", [call(MENU, "Dislike")], "不喜欢", "button", (0, -80), (120, 48)),
        btn("Close", [call(MENU, "rateDialogueBtnPressed", False)], "关闭", "button", (140, -80), (120, 48)),
    ] + [btn(f"Star{k}", [call("/Canvas/RateUs#handleRateUs", "StarClicked", k)], None, "starWhite",
             (-120 + (k - 1) * 60, 20), (48, 48)) for k in range(1, 6)] + [
        btn("RateNow", [call("/Canvas/RateUs#handleRateUs", "RateNow")], "提交", "buttonOk", (0, -140), (120, 48),
            active=False),
        # Over the stars and buttons: a note of its own on the dialog.
        ent("Thanks", active=False, components=[dlg(), comp("Image", picture="dialog")], children=[
            ent("Text", components=[comp("UITransform", anchoredPosition=[0, 20], size=[500, 60]),
                                    comp("Text", text="谢谢您的评价！", fontSize=28)]),
            btn("Close", [call("/Canvas/RateUs#handleRateUs", "DismisThanksNote")], "关闭", "button", (0, -80),
                (120, 48))]),
    ])
    sib = pages["siblingGames"]
    promo = ent("Promo", active=False, components=[comp("Activation"), comp(
        "CrossPromoCards", CardImages=[f"/Canvas/Promo/Card{k}" for k in range(1, 4)],
        CardSourceImage1=["1", "2", "3"], CardSourceImage2=["2", "3", "1"],
        CardSourceImage3=["3", "1", "2"], VarnholdPage=sib["Varnhold"],
        TessalinePage=sib["Tessaline"], CorvathPage=sib["Corvath"])], children=[
        btn(f"Card{k}", [call("/Canvas/Promo#CrossPromoCards", "CrosPromoSpecificButton", f"/Canvas/Promo/Card{k}")],
            None, "cardBlank", (-200 + (k - 1) * 200, 0), (160, 90)) for k in range(1, 4)] + [
        btn("Blank", [call("/Canvas/Promo#CrossPromoCards", "CrosPromoSpecificButton", "/Canvas/Promo/Blank")], None,
            "cardBlank", (0, -120), (160, 90)),
        btn("Close", [act("/Canvas/Promo", False)], "关闭", "button", (0, -220), (120, 48)),
    ])
    not_enough = ent("NotEnoughCoins", active=False,
                     components=[comp("Activation"), comp("UITransform", anchoredPosition=[0, 0], size=[480, 260]),
                                 comp("Image", picture="dialogFail")],
                     children=[ent("Text", components=[comp("UITransform", anchoredPosition=[0, 40], size=[400, 60]),
                                                       comp("Text", text="金币不足！", fontSize=32)]),
                               btn("Close", [call(ws + "#WeaponSelection_Handler", "backToWeaponSelection"),
                                             act("/Canvas/NotEnoughCoins", False)], "确定", "buttonOk", (0, -60))])
    canvas = ent("Canvas", components=[comp("Canvas")], children=[
        hide_big_banner_on_leave(main_menu), selection, weapon_selection, settings, about, rate, promo, not_enough,
        ent("Loading", active=False, components=[comp("Image", picture="loadingBackground")], children=[
            ent("Text", components=[comp("Text", text="加载中……")])]),
    ])
    mark_keys(canvas, MENU_DIALOG_KEYS)
    scripted.menu(canvas)  # the shine over the call to action
    # The weapon models the selection's camera looks at, one every 2 m along x.
    models = [ent("Camera", position=(0, 1, -3), components=[comp("Camera")])]
    for k, w in enumerate(weapons):
        models.append(ent(f"Model{k}", active=k == 0, position=(2.0 * k, 0, 0), children=some(
            visual("Body", "box", "#3c4046", (0, 1, 0), (1.2, 0.18, 0.12)),
            visual("Grip", "box", "#2a2c30", (-0.2, 0.85, 0), (0.12, 0.3, 0.1)))))
    # The boost store survives scene loads like the wallet and the sound manager once it is created (opened):
    # its own start marks it so. Marked kept in the scene, every menu visit would add one more, never opened.
    store = ent("Store", active=False, components=[comp("Canvas"), comp("Activation"), comp(
        "StoreHandler_Wrapper", health2x="/Store/Health2x", health4x="/Store/Health4x", damage2x="/Store/Damage2x",
        damage4x="/Store/Damage4x", nativeObject="/Canvas/MainMenu/NativeAd", notEnoughCoins="/Store/NotEnoughCoins"),
        comp("Image", picture="menuBackground")],
        children=[
            ent("Coins", components=[comp("UITransform", anchoredPosition=[-110, -40], size=[180, 44], anchor=[1, 1]),
                                     comp("Image", picture="panel"), comp("Text", text="0")]),
            btn("Health2x", [call("/Store#StoreHandler_Wrapper", "buy2xHealth")], "生命 x2", "iconHealth", (-240, 40), (96, 96),
                children=[boost_price(tables["prices"][7])]),
            btn("Health4x", [call("/Store#StoreHandler_Wrapper", "buy4xHealth")], "生命 x4", "iconHealth", (-80, 40), (96, 96),
                children=[boost_price(tables["prices"][8])]),
            btn("Damage2x", [call("/Store#StoreHandler_Wrapper", "buy2xDamage")], "伤害 x2", "iconDamage", (80, 40), (96, 96),
                children=[boost_price(tables["prices"][9])]),
            btn("Damage4x", [call("/Store#StoreHandler_Wrapper", "buy4xDamage")], "伤害 x4", "iconDamage", (240, 40), (96, 96),
                children=[boost_price(tables["prices"][10])]),
            btn("Video", [call("/Store#StoreHandler_Wrapper", "rewardsAdCalled")], f"看视频得 {tables['videoReward']} 金币",
                "buttonVideo", (0, -100), (240, 56)),
            btn("Close", [call(MENU, "disableStore"), act("/Store", False)], "关闭", "button", (0, -180), (120, 48)),
            # Drawn last, over the boosts: the store covers the menu's own dialog.
            ent("NotEnoughCoins", active=False,
                components=[comp("Activation"), comp("UITransform", anchoredPosition=[0, 0], size=[480, 260]),
                            comp("Image", picture="dialogFail")],
                children=[ent("Text", components=[comp("UITransform", anchoredPosition=[0, 40], size=[400, 60]),
                                                  comp("Text", text="金币不足！", fontSize=32)]),
                          btn("Close", [act("/Store/NotEnoughCoins", False)], "确定", "buttonOk", (0, -60))]),
        ])
    handler = {
        "loadingScreenObject": "/Canvas/Loading", "main_menu_screen": "/Canvas/MainMenu",
        "level_selection": "/Canvas/Selection", "rewardedAdsButton": "/Canvas/Selection/LevelPanel/Video",
        "privacyButton": "/Canvas/MainMenu/Privacy", "aboutUs_Dialoug": "/Canvas/AboutUs",
        "aboutUs_text": tables["aboutUs"], "aboutUs_Text_UI": "/Canvas/AboutUs/Text",
        "aboutUsDialoug_InteractiveButtons": ["/Canvas/AboutUs/Facebook", "/Canvas/AboutUs/YouTube",
                                              "/Canvas/AboutUs/Twitter", "/Canvas/AboutUs/GooglePlus"],
        "rateUsDialogue": "/Canvas/RateUs", "settings_Dialoug": "/Canvas/Settings",
        "lowButton": "/Canvas/Settings/Low", "mediumButton": "/Canvas/Settings/Medium",
        "highButton": "/Canvas/Settings/High", "lowButton_ON": "lowOn", "mediumButton_ON": "mediumOn",
        "highButton_ON": "highOn", "lowButton_OFF": "lowOff", "mediumButton_OFF": "mediumOff",
        "highButton_OFF": "highOff", "fb_Link": pages["facebook"], "youTube_Link": pages["youtube"],
        "gPlus_Link": pages["googlePlus"], "twitterLink": pages["twitter"],
        "level": [f"/Canvas/Selection/LevelPanel/Content/Level{n}" for n in range(1, LEVEL_COUNT + 1)],
        "levelParent": "/Canvas/Selection/LevelPanel/Content",
        "missions": [f"/Canvas/Selection/MissionPanel/Mission{n}" for n in range(1, LEVEL_COUNT + 1)],
        "volumeSilder_ref": "/Canvas/Settings/Effects", "musicSilder_ref": "/Canvas/Settings/Music",
        "showSocialMediaButtons": True, "currentPrivacyLink": pages["privacyPolicy"][0],
        "privacyLinks": pages["privacyPolicy"], "privacyImages": [f"privacy{k}" for k in range(1, 6)],
        "survivalModeCheck": "/Canvas/Selection/Modes/Survival", "weaponSelectionObject": ws,
        "mainMenuCashText": "/Canvas/MainMenu/Coins", "lSSCashText": "/Canvas/Selection/Coins",
        "storeCashText": "/Store/Coins", "weaponSelectionCashText": ws + "/Coins", "store": "/Store",
        "modeSelection": "/Canvas/Selection/Modes", "levelSelection": "/Canvas/Selection/LevelPanel",
        "missionSelection": "/Canvas/Selection/MissionPanel", "insufficientCoins": "/Canvas/NotEnoughCoins",
    }
    menu = ent("Menu", components=[
        comp("AdIconHandler", Mode_Selection_Ads=["/Canvas/Selection/Modes/IconAd"],
             Weapon_Selection_Ads=[ws + "/IconAd"], Mission_ModeSelection_Ads=["/Canvas/Selection/MissionPanel/IconAd"]),
        comp("Menus_Script_Handler", brixStore=True, **handler)])
    mark_keys(store, STORE_DIALOG_KEYS)
    return {"entities": [menu, canvas, ent("Weapons", active=False, children=models), store,
                         inst("templates/persistent/SoundManager", "SoundManager"),
                         inst("templates/persistent/Wallet", "Wallet")]}


def splash_scene():
    """The brand splash: this build's brand is Brix (the menu's brand flag says the same), so its movie
    plays and then the menu opens."""
    return {"entities": [ent("Splash", components=[comp("SplashVideo", quellaSplash=False, brixSplash=True,
                                                        orloSplash=False, zandorSplash=False, tovikSplash=False),
                                                   comp("Image", picture="splashBackground")])]}


def opening_cutscene_scene():
    """The opening cutscene before level 1 is first played: a recruit walks across the winter outpost to
    the camp under a slowly moving camera; when he reaches it the title comes up and levels mode loads.
    The skip button goes there at once."""
    ox, oz = WINTER_ORIGIN
    walk = [(ox - 10, 0, oz - 60), (ox - 4, 0, oz - 30), (ox, 0, oz - 12)]
    return {"entities": [
        ent("Environment", children=[
            inst("templates/props/Ground", "Floor", position=(0, 0, 0), scale=(500, 1, 300)),
            inst("templates/env/WinterIsComing", "WinterIsComing"),
            ent("Sun", rotation=(30, 60, 0), components=[comp("Light", intensity=0.8, directional=True)])]),
        ent("CameraRig", position=(ox - 30, 12, oz - 75), components=[
            comp("PathMover", points=[[ox - 30, 12, oz - 75], [ox - 20, 8, oz - 30]], speed=3),
            comp("SimpleLookAtScript", newTarget="/Recruit"),
            comp("Camera"), comp("AudioListener"),
            comp("AudioSource", clip="gameplayMusic", loop=True)]),
        ent("Recruit", tag="NPC", position=walk[0], components=some(
            comp("PathMover", points=[list(map(rnd, q)) for q in walk], speed=1.6, orientToPath=True),
            comp("RigidBody", isKinematic=True, useGravity=False),
            comp("CapsuleCollider", center=[0, 0.9, 0], radius=0.35, height=1.8),
            comp("AnimationController", parameters=["walk", "idle"]),
            mesh("capsule", "#3a5b7a"))),
        ent("Camp", position=(ox, 1.5, oz - 14), components=[
            comp("BoxCollider", isTrigger=True, size=[8, 3, 2]), comp("PreGameCutScene", canvas="/Canvas/Title"),
            comp("HUB")]),
        ent("Canvas", components=[comp("Canvas")], children=[
            ent("Caption", components=[comp("Text", text="第一章：寒冬将至")]),
            ent("Title", active=False, components=[comp("Image", picture="splashBackground")], children=[
                ent("Text", components=[comp("Text", text="余烬前线")])]),
            btn("Skip", [call("/Camp#HUB", "LoadScene", 2)], "跳过", "buttonSkip", (520, -320), (120, 44))]),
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
    files["templates/props/PlantedBomb"] = planted_bomb()
    files["templates/props/StunShell"] = scripted.stun_shell()
    files["templates/actors/Soldier"] = soldier_template()
    files["templates/actors/Ally"] = ally_template()
    files["templates/actors/Turret"] = turret_template()
    files.update(pickup_templates(tables["weapons"]))
    files["templates/gameplay/Shell"] = shell_template(tables["weapons"])
    files["templates/env/WinterIsComing"] = winter_set()
    files["templates/env/DestructiveCity"] = city_set()
    files["templates/persistent/Wallet"] = wallet_template(tables)
    files["templates/persistent/SoundManager"] = sound_manager_template()
    for arena in ("Hut", "City"):
        for k in range(SURVIVAL_WAVES):
            files[f"templates/survival/{arena}Wave{k}"] = survival_wave_template(arena, k)
    files["scenes/survival"] = survival_scene()
    files["scenes/menu"] = menu_scene(tables)
    files["scenes/splash"] = splash_scene()
    files["scenes/cutscene"] = opening_cutscene_scene()
    files["scenes/levels"] = gameplay_scene(desc["levels"], False, desc["secondary"])
    files["scenes/missions"] = gameplay_scene(desc["missions"], True, desc["secondary"])
    # The links the ad service hands out are the build's settings, beside its scenes.
    files["settings"] = {"ads": {"rateUsLink": tables["pages"]["rateUs"], "moreAppsLink": tables["pages"]["moreApps"]}}
    rendered = {name + ".json": json.dumps(obj, ensure_ascii=False, indent=1) + "\n" for name, obj in files.items()}
    rendered.update(texts.tables(rendered))  # a table per language of every text the scenes show
    return rendered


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
