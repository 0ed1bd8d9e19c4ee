"""The authored cutscenes of the shipped levels, for tools/levelgen.py.

An opening cutscene plays after the loading screen, with the skip button (the level's `containsCutScene`):

    CutScene            the group the controller switches on; hides the fire controls while it runs
      Part1             a camera rig flies in along the level's lane: the camera cranes down onto the rig,
                        explosions go off as it passes and an aircraft crosses; at a marker it stops while an
                        ally signals; the director then lets the camera go, and it sinks and zooms in; at the
                        rig's last point the screen fades and Part2 follows
      Part2             a camera tour of the ground ahead (shots with a fader between them) while a scout
                        walks up to the line, stops and hands back to play

A closing cutscene plays when the targets are down (mission 3's evacuation): a crane camera rises watching
the helicopter lift off, and its end completes the level. It has no skip button.

Everything is placed in world coordinates: the group sits at the level's origin.
"""
import math

import levelgen as _lg  # its helpers, looked up when called (levelgen imports this module)


def _forward(name):
    return lambda *a, **k: getattr(_lg, name)(*a, **k)


call, comp, ent, mesh, rnd, some, visual = (_forward(n) for n in ("call", "comp", "ent", "mesh", "rnd", "some",
                                                                  "visual"))

GSH = "/Gameplay#Gameplay_Script_Handler"
HUD_FIRE = "/Gameplay/Canvas/GP2"  # what the cutscene hides besides the HUD groups the controller hides


def _lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def _up(p, y):
    return (p[0], y, p[2])


def _look(frm, to):
    """Euler angles (pitch, yaw, 0) that point an entity at `to` from `frm`."""
    dx, dy, dz = to[0] - frm[0], to[1] - frm[1], to[2] - frm[2]
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = -math.degrees(math.atan2(dy, math.hypot(dx, dz)))
    return (rnd(pitch), rnd(yaw), 0)


def _trigger(name, pos, components, size=(4, 4, 4), enabled=None):
    box = comp("BoxCollider", isTrigger=True, size=list(size))
    if enabled is not None:
        box["enabled"] = enabled
    return ent(name, position=pos, components=[box] + components)


def _path_body(radius=0.3):
    """What a body moved along a path needs for trigger volumes to see it."""
    return [comp("RigidBody", isKinematic=True, useGravity=False), comp("SphereCollider", radius=radius)]


def _overlay(group):
    """The cutscene's own interface: a full-screen fader that covers the screen between the tour's shots
    (its TweenManager sets it opaque whenever it comes on and gives the tour the length of the fade back
    in), and the radio message that the tour plays under, guarded as a dialog: the player cannot be hurt
    while it is up, until it is closed or the cutscene ends."""
    radio = f"{group}/Overlay/Radio"
    return ent("Overlay", components=[comp("Canvas")], children=[
        ent("Radio", components=[
            comp("UITransform", anchor=[0.5, 0], anchoredPosition=[0, 120], size=[760, 150]),
            comp("Image", picture="panel"), comp("Activation"),
            comp("DialougEnabled_Disabled", fpsPlayer="/Gameplay/PlayerRig/Player#FPSPlayer"),
            comp("ScaleTween", isX=True, isY=True, isLoop=False, startX=0.85, endX=1, startY=0.85, endY=1,
                 duration=0.25)], children=[
            ent("Text", components=[comp("UITransform", anchoredPosition=[-30, 0], size=[640, 120]),
                                    comp("Text", text=RADIO, fontSize=24)]),
            ent("Close", components=[
                comp("UITransform", anchoredPosition=[345, 40], size=[56, 56]), comp("Image", picture="button"),
                comp("Button", onClick=[call(f"{radio}#DialougEnabled_Disabled", "crossed"),
                                        call(f"{radio}#Activation", "SetActive", False)], isCancel=True)],
                children=[ent("Label", components=[comp("Text", text="X")])])]),
        ent("Fader", active=False, components=[
            comp("Image", picture="fade"),
            comp("TweenManager", isPosition=False, isFade=True, startFadeVal=1, endFadeVal=1, isChild=False,
                 duration=0.6)])])


RADIO = "指挥部：侦察完毕，前方就是敌军阵地。侦察兵会把你带到出发线，准备战斗！"


def _tour(group, shots):
    """A camera tour: `shots` is a list of (start, end, seconds) with start and end (position, target)."""
    children = []
    entries = []
    for k, (start, end, seconds) in enumerate(shots):
        for tag, (p, target) in (("From", start), ("To", end)):
            children.append(ent(f"Shot{k}{tag}", position=p, rotation=_look(p, target)))
        entries.append(f"{group}/Tour/Shot{k}#TransitionTweenEntry")
    shot_entries = [ent(f"Shot{k}", components=[comp(
        "TransitionTweenEntry", startingTransform=f"{group}/Tour/Shot{k}From", endingTransform=f"{group}/Tour/Shot{k}To",
        tweenDuration=seconds)]) for k, (_, _, seconds) in enumerate(shots)]
    first = shots[0][0]
    camera = ent("TourCamera", position=first[0], rotation=_look(*first), components=[
        comp("Camera", fieldOfView=55),
        comp("CutsceneTweener", cameraObject=f"{group}/Tour/TourCamera", CameraTransform=entries,
             fader=f"{group}/Overlay/Fader#Image", faderTweenManager=f"{group}/Overlay/Fader#TweenManager")])
    return ent("Tour", children=[camera] + shot_entries + children)


def opening(path, ahead, face, draw_weapon):
    """The opening cutscene of a level. `ahead(dist, side)` places along the level's lane; `draw_weapon`
    puts the player's weapon in hand at the marker (the level's first cutscene)."""
    cs = f"{path}/CutScene"
    p1, p2 = f"{cs}/Part1", f"{cs}/Part2"
    a = _up(ahead(-10, -12), 7)
    b = _up(ahead(8, -10), 5)
    c = _up(ahead(22, -4), 4)
    ally = ahead(26, 2)
    blast = ahead(34, 8)
    rig = ent("CameraRig", position=a, components=[
        comp("PathMover", points=[list(map(rnd, q)) for q in (a, b, c)], speed=4),
        *_path_body(),
        comp("SimpleLookAtScript", newTarget=f"{p1}/Ally")], children=[
        # The camera cranes down onto the rig as the cutscene opens.
        ent("CutsceneCamera", position=(0, 2, -3), components=[
            comp("Camera", fieldOfView=60),
            comp("TweenManager3D", isPosition=True, isX=False, isY=True, isZ=True, startY=2, endY=0, startZ=-3,
                 endZ=0, duration=2, ease="OutQuad")])])
    explosion = ent("Explosion", active=False, position=blast, components=[
        # It bursts out from small.
        comp("TweenManager3D", isPosition=False, isScale=True, startScale=0.2, duration=0.6),
        comp("AudioSource", clip="explosion", playOnAwake=True, spatialBlend=0, caption="（爆炸声）")], children=some(
        visual("Ball", "sphere", "#ff8a2a", position=(0, 2, 0), scale=(5, 5, 5)),
        ent("Flash", position=(0, 2, 0), components=some(comp("ExplosionFlash", size=9, duration=0.6),
                                                           mesh("sphere", "#fff2b0")))))
    fire = ent("Fire", active=False, position=_lerp(blast, ally, 0.3), children=some(
        visual("Flames", "cylinder", "#e04818", position=(0, 1, 0), scale=(2, 2, 2)),
        visual("Smoke", "sphere", "#3a3a3a", position=(0, 4, 0), scale=(3, 2, 3))))
    fly_from, fly_to = _up(ahead(60, -40), 24), _up(ahead(60, 40), 24)
    flyby = ent("Aircraft", position=fly_from, rotation=(0, rnd(face + 90), 0), components=some(
        comp("PathMover", enabled=False, points=[list(map(rnd, fly_from)), list(map(rnd, fly_to))], speed=30),
        mesh("box", "#50565e")))
    part1 = ent("Part1", children=[
        rig,
        ent("Ally", position=ally, rotation=(0, rnd(face + 180), 0), components=some(
            comp("AnimationController", parameters=["newAnim"]), mesh("capsule", "#4a6a3a"))),
        _trigger("Explosions", _lerp(a, b, 0.5), [comp(
            "SpawnExplosionsAndEvents", explosion=f"{p1}/Explosion", fire=f"{p1}/Fire",
            currentCamera=f"{p1}/Aircraft")]),
        explosion, fire, flyby,
        _trigger("Marker", _lerp(b, c, 0.8), [comp(
            "NextAnimPlayer", Ally=f"{p1}/Ally", nextWaypoint=f"{p1}/End", isFirstCutscene=draw_weapon)], size=(3, 3, 3)),
        _trigger("End", c, [comp("CutSceneDisableTrigger", prevCutScene=p1, cutSceneDisabler=p2,
                                 notLastCutScene=False)], size=(3, 3, 3), enabled=False),
        ent("Director", components=[
            comp("CutsceneManager", camera=f"{p1}/CameraRig/CutsceneCamera"),
            comp("KeyframeAnimation", clip="cutsceneDirector", length=1, playAutomatically=True,
                 events=[call(f"{p1}/Director#CutsceneManager", "DoTheMagic")], eventTimes=[0])]),
    ])
    walk_from, walk_stop, walk_to = ahead(2, 3), ahead(8, 3), ahead(9, 3)
    part2 = ent("Part2", active=False, children=[
        _overlay(p2),
        _tour(p2, [((_up(ahead(4, -8), 6), ahead(30, 0)), (_up(ahead(14, -6), 5), ahead(40, 4)), 2.5),
                   ((_up(ahead(30, 14), 9), ahead(20, 0)), (_up(ahead(24, 10), 7), ahead(6, 3)), 2.5)]),
        ent("Scout", position=walk_from, components=some(
            comp("PathMover", points=[list(map(rnd, walk_from)), list(map(rnd, walk_to))], speed=1.4,
                 orientToPath=True),
            *_path_body(0.35),
            comp("AnimationController", parameters=["setIdle"]), mesh("capsule", "#4a6a3a"))),
        _trigger("StopWalking", walk_stop, [comp("DisableWalking")], size=(2, 3, 0.6)),
        _trigger("Handback", walk_to, [comp("CutSceneDisableTrigger", prevCutScene=cs, notLastCutScene=True)],
                 size=(2, 3, 0.6)),
    ])
    return ent("CutScene", active=False, components=[comp("CutSceneCanvasDisabler", CanvasFps=HUD_FIRE)],
               children=[part1, part2])


def closing(path, end_point, face):
    """Mission 3's evacuation: the helicopter lifts off under a rising crane camera; the end completes the
    level."""
    cs = f"{path}/CutScene"
    fwd = (math.sin(math.radians(face)), math.cos(math.radians(face)))
    heli_at = (end_point[0], 0.5, end_point[2])
    # Short of the pad, on the side the player came from, a little off the lane.
    cam_from = (end_point[0] - fwd[0] * 14 + fwd[1] * 5, 2, end_point[2] - fwd[1] * 14 - fwd[0] * 5)
    return ent("CutScene", active=False, components=[comp("CutSceneCanvasDisabler", CanvasFps=HUD_FIRE)],
               children=[
        ent("Helicopter", position=heli_at, rotation=(0, rnd(face), 0), components=some(
            comp("TweenManager3D", isPosition=True, isX=False, isY=True, isZ=False, startY=0.5, endY=16,
                 duration=6, ease="InQuad"),
            comp("AudioSource", clip="explosion", playOnAwake=False, caption="（直升机起飞）")), children=some(
            visual("Body", "box", "#3f4a36", position=(0, 1.2, 0), scale=(2.4, 2, 6)),
            visual("Rotor", "box", "#202020", position=(0, 2.4, 0), scale=(9, 0.1, 0.4)))),
        ent("CraneCamera", position=cam_from, components=[
            comp("Camera", fieldOfView=55),
            comp("SimpleLookAtScript", newTarget=f"{cs}/Helicopter"),
            # The crane rises with the helicopter.
            comp("TweenManager3D", isPosition=True, isX=False, isY=True, isZ=False, startY=2, endY=9,
                 duration=6, ease="InOutQuad")]),
        ent("Director", components=[
            comp("CutSceneDisableTrigger"),
            comp("KeyframeAnimation", clip="closingEvacuation", length=6, playAutomatically=True,
                 events=[call(f"{cs}/Director#CutSceneDisableTrigger", "CutSceneCompleted")], eventTimes=[6])]),
    ])
