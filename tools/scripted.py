"""The small scripts the shipped screens and levels carry beyond their main controllers, for tools/levelgen.py:
the interface's motion (the shine over the menu's call to action, dialogs that open with a pop, sequences of
interface moves), the gameplay's icon ads, the second grenade type, the bomb weapon's hold on movement, the
minigun's barrel flashes, and level 18's scripted way out. Each function adds to what levelgen built.
"""
import levelgen as _lg  # its helpers, looked up when called (levelgen imports this module)


def _forward(name):
    return lambda *a, **k: getattr(_lg, name)(*a, **k)


call, comp, ent, mesh, rnd, some, visual = (_forward(n) for n in ("call", "comp", "ent", "mesh", "rnd", "some",
                                                                  "visual"))

# Inside the shell template paths are relative: a dialog is Gameplay/Canvas/<dialog>.
ADS_FROM_DIALOG = "../..#AdIconHandler_GP"
ADS_FROM_BUTTON = "../../..#AdIconHandler_GP"


def _child(e, name):
    for c in e.get("children", []):
        if c.get("name") == name:
            return c
    raise KeyError(f"{e.get('name')} has no child {name}")


def _add(e, *components):
    e.setdefault("components", []).extend(components)


def _on_click(button, *calls):
    for c in button["components"]:
        if c["type"] == "Button":
            c["fields"]["onClick"].extend(calls)
            return
    raise KeyError(f"{button.get('name')} is no button")


def _opens_with_a_pop():
    """A dialog that grows into place each time it opens (interface time: also while play stands still)."""
    return comp("ScaleTween", isX=True, isY=True, isLoop=False, startX=0.85, endX=1, startY=0.85, endY=1,
                duration=0.25)


def _icon_ad(scene_index, pos):
    return ent("IconAd", components=[comp("UITransform", anchoredPosition=list(pos), size=[120, 120]),
                                     comp("AdIconPlacement", sceneIndex=scene_index)])


def _announce(event):
    """Calls the icon-ad handler each time its dialog opens."""
    return comp("KeyframeAnimation", clip="iconAds", length=0.1, playAutomatically=True,
                events=[call(ADS_FROM_DIALOG, event)], eventTimes=[0])


def shell(gameplay, canvas, weapons_root):
    """The gameplay shell's extras; `gameplay` is the shell's root entity."""
    # Icon ads on the pause, complete and fail dialogs: on while the dialog is up, off as it is left.
    pause, complete, fail = (_child(canvas, n) for n in ("Pause", "LevelComplete", "LevelFail"))
    for dialog, index, on, off in ((pause, 22, "Pause_EnableAd", "Pause_DisableAd"),
                                   (complete, 20, "Level_Complete_EnableAd", "Level_Complete_DisableAd"),
                                   (fail, 21, "Level_Fail_EnableAd", "Level_Fail_DisableAd")):
        dialog["children"].append(_icon_ad(index, (330, 30)))  # inside the dialog, right of its middle
        _add(dialog, _announce(on))
        for b in dialog["children"]:
            if any(c["type"] == "Button" for c in b.get("components", [])):
                _on_click(b, call(ADS_FROM_BUTTON, off))
    _add(gameplay, comp("AdIconHandler_GP", Level_Complete_Ads=["Canvas/LevelComplete/IconAd"],
                        Level_Fail_Ads=["Canvas/LevelFail/IconAd"], Pause_Ads=["Canvas/Pause/IconAd"]))

    # Dialogs open with a pop; the outcome's stars drop in and shake; the objective's title slides down.
    for name in ("Pause", "LevelComplete", "LevelFail", "Revive", "RateUs", "BuyAmmo", "Objective",
                 "SecObjective"):
        _add(_child(canvas, name), _opens_with_a_pop())
    _add(_child(complete, "Stars"), comp(
        "TweenManager", isPosition=False, isScale=True, startScale=2.2, endScale=1, delayDuration=0.3,
        duration=0.45, isShake=True, strength=9, shakeDuration=0.35))
    _add(_child(complete, "Cash"), comp(
        "TweenManager", isPosition=True, isX=False, isY=True, startY=-40, endY=10, duration=0.5,
        ease="OutBack", isFade=True, startFadeVal=0, endFadeVal=1))
    for name in ("Objective", "SecObjective"):
        _add(_child(_child(canvas, name), "Title"), comp(
            "TweenManager", isPosition=True, isX=False, isY=True, startY=200, endY=140, duration=0.4,
            ease="OutCubic"))

    # The player's body has the cutscene triggers' jump flag (level 18's guide event sets it).
    player = _child(_child(gameplay, "PlayerRig"), "Player")
    _add(player, comp("AnimationController", parameters=["Jump_Trigger"]))

    weapons = weapons_root
    by_name = {w["name"]: w for w in weapons["children"]}
    pw = next(c for c in weapons["components"] if c["type"] == "PlayerWeapons")["fields"]

    # A second grenade type: stun grenades (slot 12), two carried; "Select Next Grenade" (T) cycles to
    # them while they are stocked.
    stun = ent("StunGrenade", active=False, components=[comp("WeaponBehavior", **{
        "haveWeapon": True, "ammo": 2, "bulletsLeft": 1, "bulletsPerClip": 1, "bulletsToReload": 1, "maxAmmo": 9,
        "damage": 0, "cycleSelect": False, "droppable": False, "addsToTotalWeaps": False, "fireOnRelease": True,
        "projectileObj": "templates/props/StunShell", "WeaponAnimatorComponent": ".#AnimationController",
        "CameraAnimatorComponent": "../../CameraRig/MainCamera#AnimationController", "readySnd": "weaponReady"}),
        comp("AnimationController")])
    weapons["children"].append(stun)
    pw["weaponOrder"] = list(pw["weaponOrder"]) + ["StunGrenade"]
    pw["grenadeOrder"] = list(pw["grenadeOrder"]) + ["StunGrenade"]

    # Drawing the bomb to plant it takes the joystick away; the planted bomb gives it back.
    bomb = by_name["Bomb"]
    _add(bomb, comp("BombDetonating", _bombPlanted="bombPlanted", _bombCountDown="bombBeep",
                    _bombTicking="bombBeep", _bombDetonated="bombBlast"),
         comp("KeyframeAnimation", clip="bombPlanting", length=0.1, playAutomatically=True,
              events=[call(".#BombDetonating", "DisableMovement")], eventTimes=[0]))

    # The minigun's four barrels flash in turn while it is in hand.
    minigun = by_name["Minigun"]
    spots = {"upperLeft": (-0.06, 0.06), "upperRight": (0.06, 0.06), "lowerLeft": (-0.06, -0.06),
             "lowerRight": (0.06, -0.06)}
    parts = [ent(name, active=False, position=(x, y - 0.2, 0.9), scale=(0.08, 0.08, 0.08),
                 components=some(mesh("sphere", "#ffd060"))) for name, (x, y) in spots.items()]
    minigun.setdefault("children", []).append(ent("Barrels", components=[
        comp("WeaponBehaiourExtension", **spots and {k: k for k in spots}),
        comp("KeyframeAnimation", clip="barrelFlashes", length=0.4, loop=True, playAutomatically=True,
             events=[call(".#WeaponBehaiourExtension", "EnableMeshRenderer", k) for k in (1, 2, 3, 4)],
             eventTimes=[0, 0.1, 0.2, 0.3])], children=parts))


def stun_shell():
    """The stun grenade's shell: a short fuse and a small blast that stuns more than it wounds."""
    return ent("StunShell", components=some(
        comp("SphereCollider", radius=0.08),
        comp("RigidBody", mass=0.35),
        comp("ExplosiveObject", hitPoints=1, damageDelay=1.5, blastRadius=4, explosionDamage=45, blastForce=4,
             detonateOnStart=True, explosionSnd="explosion"),
        comp("AudioSource", playOnAwake=False, spatialBlend=1),
        mesh("sphere", "#8a8f96")))


def menu(canvas):
    """The menu's extras: the shine that sweeps over the main call to action, and its dialogs' pop."""
    for name in ("Settings", "AboutUs", "RateUs", "Promo", "NotEnoughCoins"):
        _add(_child(canvas, name), _opens_with_a_pop())
    main = _child(canvas, "MainMenu")
    play = _child(main, "Play")
    play.setdefault("children", []).append(ent("Shine", components=[
        comp("UITransform", anchoredPosition=[-70, 0], size=[26, 56]),
        comp("Image", color=[1, 1, 1, 0.3]),
        comp("btnShine", isX=True, startX=-70, endX=70, isLoop=True, duration=1.6)]))


def level18_way_out(path, ahead, end_point):
    """Level 18's last stretch: halfway the player meets the guide, who waves him on (the once-only event);
    the way out is armed only when someone reaches the last checkpoint before it. Returns the children to
    add and the exit zone's box to disable."""
    return [
        ent("GuideEvent", position=(lambda p: (p[0], 1.5, p[2]))(ahead(30, 0)), components=[
            comp("BoxCollider", isTrigger=True, size=[16, 3, 2]),
            comp("LevelCutSceneEvent", npc=f"{path}/Guide")]),
        ent("Guide", active=False, position=ahead(52, 5), components=some(
            comp("AnimationController", parameters=["wave"]), mesh("capsule", "#4a6a3a"))),
        ent("Checkpoint", position=(lambda p: (p[0], 1.5, p[2]))(ahead(50, 0)), components=some(
            comp("BoxCollider", isTrigger=True, size=[20, 3, 2]),
            comp("EdgeClimbTriggerActivate", triggerToActivate=f"{path}/ExitZone#BoxCollider"))),
    ]


def survival_gun_chooser(button):
    """Survival's chooser of the starting gun, beside the player rig: the rig's weapons wake only once the
    player has chosen (the rifle, the pistol, or the rig's own start weapon), during the warm-up. Returns the
    chooser and the shell override that keeps the weapons asleep until then. `button` is levelgen's btn."""
    root = "/GunChooser"
    sel = f"{root}#SelectionScript"
    chooser = ent("GunChooser", components=[
        comp("Canvas"),
        comp("SelectionScript", FPSMain="/Gameplay/PlayerRig/Weapons", SelectionScreen=root,
             MainScreen=f"{root}/Main", GunSelection=f"{root}/Guns",
             _weapons="/Gameplay/PlayerRig/Weapons#PlayerWeapons")], children=[
        ent("Main", components=[comp("UITransform", anchoredPosition=[0, 0], size=[560, 300]),
                                comp("Image", picture="dialog"), _opens_with_a_pop()], children=[
            ent("Title", components=[comp("UITransform", anchoredPosition=[0, 100], size=[520, 44]),
                                     comp("Text", text="选择起始武器", fontSize=32)]),
            button("Fight", [call(sel, "AllWeaponPressed")], "直接战斗", "buttonOk", (0, 10), (240, 56)),
            button("Choose", [call(sel, "WeaponSelectionPressed")], "选择武器", "button", (0, -80), (240, 56))]),
        ent("Guns", active=False, components=[comp("UITransform", anchoredPosition=[0, 0], size=[560, 300]),
                                              comp("Image", picture="dialog"), _opens_with_a_pop()], children=[
            button("Rifle", [call(sel, "GunSelected", 3)], "步枪", "buttonOk", (-130, 40), (220, 56)),
            button("Pistol", [call(sel, "GunSelected", 1)], "手枪", "button", (130, 40), (220, 56)),
            button("Back", [call(sel, "BackButtonPressed")], "返回", "button", (0, -80), (220, 56))]),
    ])
    return chooser, _lg.override(path="PlayerRig/Weapons", active=False)
