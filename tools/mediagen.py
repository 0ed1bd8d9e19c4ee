#!/usr/bin/env python3
"""Makes the game's sounds and pictures, and the asset table that names them.

    tools/mediagen.py            write content/sounds/*.wav, content/pictures/*.png, content/movies/*,
                                 content/models/* (glTF 2.0, tools/modelgen.py) and content/assets.json
    tools/mediagen.py --check    exit 1, naming each file, when content/ differs from what would be made

Sounds are synthesised (oscillators, filtered noise, envelopes) into 22050 Hz 16-bit mono WAV; pictures are
drawn shape by shape into RGBA PNG; the brand movies are drawn frame by frame and compressed by Debian's
Theora encoder (tools/moviegen.py). Standard library only; every random draw comes from a generator seeded
by the asset's name, so the output is the same on every run. Pictures are compared by their pixels, since
the compressor's bytes may differ between zlib releases.
"""
import argparse
import io
import json
import math
import random
import struct
import sys
import wave
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CONTENT = ROOT / "content"
RATE = 22050
TAU = 2 * math.pi

sys.path.insert(0, str(Path(__file__).resolve().parent))
import modelgen  # noqa: E402  (the models, beside this file)
import moviegen  # noqa: E402  (the brand movies, beside this file)


# ---------------------------------------------------------------------------------------------- sounds

def env_adsr(i, n, attack=0.01, release=0.1):
    t = i / RATE
    total = n / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = min(1.0, (total - t) / release) if release > 0 else 1.0
    return max(0.0, min(a, r))


def tone(freq, seconds, shape="sine", vol=0.5, attack=0.005, release=0.05, decay=0.0):
    n = int(seconds * RATE)
    out = []
    ph = 0.0
    for i in range(n):
        ph += freq / RATE
        x = ph % 1.0
        if shape == "sine":
            s = math.sin(TAU * x)
        elif shape == "square":
            s = 1.0 if x < 0.5 else -1.0
        elif shape == "saw":
            s = 2 * x - 1
        else:  # triangle
            s = 4 * abs(x - 0.5) - 1
        e = env_adsr(i, n, attack, release)
        if decay:
            e *= math.exp(-decay * i / RATE)
        out.append(s * e * vol)
    return out


def noise(seconds, seed, vol=0.5, decay=0.0, smooth=0.0, attack=0.002, release=0.05):
    r = random.Random(seed)
    n = int(seconds * RATE)
    out = []
    y = 0.0
    for i in range(n):
        x = r.random() * 2 - 1
        y = y * smooth + x * (1 - smooth)  # one-pole low-pass: more smoothing, darker noise
        e = env_adsr(i, n, attack, release)
        if decay:
            e *= math.exp(-decay * i / RATE)
        out.append(y * e * vol * (1 + smooth * 2))
    return out


def sweep(f0, f1, seconds, vol=0.5, shape="sine", release=0.05):
    n = int(seconds * RATE)
    out = []
    ph = 0.0
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        ph += f / RATE
        s = math.sin(TAU * ph) if shape == "sine" else (1.0 if ph % 1 < 0.5 else -1.0)
        out.append(s * vol * env_adsr(i, n, 0.005, release))
    return out


def mix(*tracks, at=None):
    at = at or [0] * len(tracks)
    n = max(int(a * RATE) + len(t) for t, a in zip(tracks, at))
    out = [0.0] * n
    for t, a in zip(tracks, at):
        o = int(a * RATE)
        for i, s in enumerate(t):
            out[o + i] += s
    return out


def seq(notes, step, shape="triangle", vol=0.25, length=0.9):
    """A melody: note numbers (semitones from A4) or None for a rest, one per step."""
    tracks, at = [], []
    for k, note in enumerate(notes):
        if note is None:
            continue
        f = 440.0 * 2 ** (note / 12)
        tracks.append(tone(f, step * length, shape, vol, 0.01, step * 0.3))
        at.append(k * step)
    return mix(*tracks, at=at)


def loop_music(seed, root, seconds, tempo_step, mood):
    r = random.Random(seed)
    scale = [0, 3, 5, 7, 10] if mood == "dark" else [0, 2, 4, 7, 9]
    steps = int(seconds / tempo_step)
    melody = [root + 12 + r.choice(scale) + 12 * (r.random() < 0.2) if r.random() < 0.7 else None
              for _ in range(steps)]
    bass = [root - 12 + (0 if (k // 8) % 2 == 0 else 5) if k % 2 == 0 else None for k in range(steps)]
    kick = []
    kat = []
    for k in range(0, steps, 4):
        kick.append(sweep(120, 40, 0.12, 0.5))
        kat.append(k * tempo_step)
    track = mix(seq(melody, tempo_step, "triangle", 0.18), seq(bass, tempo_step, "saw", 0.12), *kick,
                at=[0, 0] + kat)
    return track[:int(seconds * RATE)] + [0.0] * max(0, int(seconds * RATE) - len(track))


def gunshot(seed, body_freq, length, vol=0.8, smooth=0.3):
    return mix(noise(length, seed, vol, decay=12 / length, smooth=smooth),
               sweep(body_freq, body_freq * 0.4, min(0.12, length), vol * 0.6))


def clicks(seed, times, length):
    tracks = [noise(0.04, f"{seed}{k}", 0.6, decay=60, smooth=0.1) for k in range(len(times))]
    out = mix(*tracks, at=times)
    return out + [0.0] * max(0, int(length * RATE) - len(out))


def sounds():
    s = {}
    s["menuMusic"] = loop_music("menuMusic", -5, 8.0, 0.25, "bright")
    s["gameplayMusic"] = loop_music("gameplayMusic", -7, 8.0, 0.2, "dark")
    s["wind"] = noise(4.0, "wind", 0.35, smooth=0.97, attack=0.3, release=0.3)
    s["thunder"] = mix(noise(3.0, "thunder", 0.7, decay=1.2, smooth=0.985), noise(0.3, "thunderCrack", 0.5, decay=12))
    s["buttonClick"] = tone(1800, 0.05, "square", 0.25, 0.001, 0.02, decay=40)
    s["coins"] = mix(tone(1568, 0.12, "sine", 0.35), tone(2093, 0.3, "sine", 0.35, release=0.2), at=[0, 0.08])
    s["bonus"] = seq([3, 7, 10, 15], 0.12, "square", 0.18, 0.8)
    s["levelComplete"] = seq([0, 4, 7, 12, None, 7, 12], 0.16, "triangle", 0.3, 1.2)
    s["levelFail"] = seq([7, 6, 5, 4, None, -5], 0.22, "saw", 0.2, 1.1)
    s["bombPlanted"] = mix(clicks("bombPlanted", [0.0, 0.12], 0.3), tone(900, 0.2, "square", 0.2), at=[0, 0.1])
    s["bombBeep"] = tone(2400, 0.12, "square", 0.25, 0.002, 0.02)
    s["bombBlast"] = mix(noise(1.8, "bombBlast", 0.9, decay=2.5, smooth=0.9), sweep(90, 25, 0.8, 0.7))
    s["explosion"] = mix(noise(1.2, "explosion", 0.8, decay=3.5, smooth=0.85), sweep(110, 30, 0.5, 0.6))
    s["shotPistol"] = gunshot("shotPistol", 420, 0.25)
    s["shotRifle"] = gunshot("shotRifle", 300, 0.3)
    s["shotShotgun"] = gunshot("shotShotgun", 180, 0.5, 0.9, 0.5)
    s["shotMachineGun"] = gunshot("shotMachineGun", 260, 0.2)
    s["shotSniper"] = gunshot("shotSniper", 220, 0.7, 0.9, 0.2)
    s["shotRocket"] = mix(noise(0.9, "shotRocket", 0.6, smooth=0.8, attack=0.05), sweep(200, 80, 0.9, 0.3))
    s["enemyShot"] = gunshot("enemyShot", 280, 0.25, 0.6)
    s["allyShot"] = gunshot("allyShot", 320, 0.25, 0.6)
    s["reloadPistol"] = clicks("reloadPistol", [0.0, 0.35], 0.6)
    s["reloadRifle"] = clicks("reloadRifle", [0.0, 0.3, 0.9, 1.1], 1.3)
    s["reloadShotgun"] = clicks("reloadShotgun", [0.0, 0.4, 0.8, 1.2, 1.8], 2.0)
    s["reloadHeavy"] = clicks("reloadHeavy", [0.0, 0.6, 1.5, 2.2], 2.5)
    s["weaponReady"] = clicks("weaponReady", [0.0, 0.08], 0.2)
    s["weaponSwitch"] = noise(0.18, "weaponSwitch", 0.3, decay=20, smooth=0.5)
    s["footsteps"] = clicks("footsteps", [0.0, 0.45], 0.9)
    s["playerPain"] = sweep(380, 260, 0.25, 0.35, "square")
    s["playerDie"] = mix(sweep(300, 90, 0.9, 0.35, "square"), noise(0.6, "playerDie", 0.3, decay=5, smooth=0.7))
    return s


# Shots and footsteps come in variants NAME_2, NAME_3 beside NAME (the desktop picks one at random for each
# start and spreads its pitch and gain a little): the same length as NAME, other noise, a body a few percent
# off, so a burst of one weapon never repeats one waveform.
SHOT_VARIANTS = {  # name: (body frequency, length, volume, smoothing) as in sounds()
    "shotPistol": (420, 0.25, 0.8, 0.3),
    "shotRifle": (300, 0.3, 0.8, 0.3),
    "shotShotgun": (180, 0.5, 0.9, 0.5),
    "shotMachineGun": (260, 0.2, 0.8, 0.3),
    "shotSniper": (220, 0.7, 0.9, 0.2),
    "enemyShot": (280, 0.25, 0.6, 0.3),
    "allyShot": (320, 0.25, 0.6, 0.3),
}


def variants():
    s = {}
    for name, (body, length, vol, smooth) in SHOT_VARIANTS.items():
        for k, detune in ((2, 0.94), (3, 1.05)):
            s[f"{name}_{k}"] = gunshot(f"{name}_{k}", body * detune, length, vol * (0.95 if k == 2 else 1.0),
                                       smooth + (0.05 if k == 2 else -0.05))
    for k, (body, tail) in ((2, (190, 75)), (3, (230, 85))):
        s[f"shotRocket_{k}"] = mix(noise(0.9, f"shotRocket_{k}", 0.6, smooth=0.78 + 0.02 * k, attack=0.05),
                                   sweep(body, tail, 0.9, 0.3))
    for k, second in ((2, 0.43), (3, 0.47)):
        s[f"footsteps_{k}"] = clicks(f"footsteps_{k}", [0.0, second], 0.9)
    return s


def cues():
    """Interface cues of the player's shots: a hit ticks, a kill rings two rising notes."""
    return {
        "hitConfirm": mix(tone(2600, 0.07, "sine", 0.35, 0.001, 0.05, decay=45),
                          noise(0.02, "hitConfirm", 0.25, decay=150, smooth=0.2)),
        "killConfirm": mix(tone(1175, 0.1, "triangle", 0.35, 0.002, 0.05),
                           tone(1760, 0.22, "triangle", 0.35, 0.002, 0.15, decay=6), at=[0, 0.07]),
    }


def wav_bytes(samples):
    frames = bytearray()
    for x in samples:
        v = int(round(max(-1.0, min(1.0, x)) * 32000))
        frames += struct.pack("<h", v)
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    return buf.getvalue()


# ---------------------------------------------------------------------------------------------- pictures

class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def put(self, x, y, c, a=1.0):
        if 0 <= x < self.w and 0 <= y < self.h:
            p = self.px[y * self.w + x]
            ca = c[3] / 255 * a if len(c) > 3 else a
            for k in range(3):
                p[k] = round(p[k] * (1 - ca) + c[k] * ca)
            p[3] = round(min(255, p[3] + ca * (255 - p[3])))

    def rect(self, x0, y0, x1, y1, c, radius=0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                if radius:
                    dx = max(x0 + radius - x - 0.5, 0, x - (x1 - radius) + 0.5)
                    dy = max(y0 + radius - y - 0.5, 0, y - (y1 - radius) + 0.5)
                    d = math.hypot(dx, dy)
                    if d > radius:
                        continue
                    self.put(x, y, c, min(1.0, radius - d + 0.5))
                else:
                    self.put(x, y, c)

    def vgrad(self, c0, c1):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(round(c0[k] + (c1[k] - c0[k]) * t) for k in range(4))
            for x in range(self.w):
                self.px[y * self.w + x] = list(c)

    def disc(self, cx, cy, r, c, ring=0):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r + 0.5 and (not ring or d >= r - ring - 0.5):
                    self.put(x, y, c, min(1.0, r + 0.5 - d))

    def line(self, x0, y0, x1, y1, c, width=1.0):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for k in range(steps + 1):
            t = k / steps
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c)

    def polygon(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            xs = []
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                if (ay <= y + 0.5 < by) or (by <= y + 0.5 < ay):
                    xs.append(ax + (y + 0.5 - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(max(0, int(round(a))), min(self.w, int(round(b)))):
                    self.put(x, y, c)

    def rows(self):
        return b"".join(b"\x00" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                        for y in range(self.h))


def png_bytes(cv):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", cv.w, cv.h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(cv.rows(), 9)) + chunk(b"IEND", b"")


def png_pixels(data):
    """The header and raw rows of a PNG written by png_bytes, for comparing pictures by content."""
    pos, head, idat = 8, b"", b""
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            head = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    return head, zlib.decompress(idat)


def star(cv, cx, cy, r, c):
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.45
        pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    cv.polygon(pts, c)


def app_icon():
    """The installed game's icon: an ember-coloured flame in a sight, on a dark rounded tile."""
    n = 256
    cv = Canvas(n, n)
    cv.rect(8, 8, n - 8, n - 8, (26, 28, 34, 255), 40)
    cv.rect(14, 14, n - 14, n - 14, (44, 36, 34, 255), 34)
    flame = [(128, 40), (160, 92), (184, 140), (176, 184), (150, 212), (128, 218), (104, 212), (80, 184),
             (72, 140), (92, 104), (112, 120), (118, 82)]
    cv.polygon(flame, (220, 80, 30, 255))
    inner = [(128, 100), (150, 144), (152, 180), (128, 202), (104, 180), (108, 146)]
    cv.polygon(inner, (250, 190, 70, 255))
    cv.disc(128, 132, 92, (235, 235, 235, 255), ring=6)
    for x0, y0, x1, y1 in ((128, 24, 128, 60), (128, 204, 128, 240), (24, 132, 60, 132), (196, 132, 232, 132)):
        cv.line(x0, y0, x1, y1, (235, 235, 235, 255), 7)
    return cv


def pictures():
    p = {}
    GOLD, DARK, RED, GREEN, WHITE = (235, 180, 60, 255), (30, 34, 40, 230), (190, 50, 40, 255), (70, 160, 80, 255), (240, 240, 240, 255)

    def button(c, w=160, h=56):
        cv = Canvas(w, h)
        cv.rect(0, 0, w, h, (20, 20, 20, 200), 12)
        cv.rect(3, 3, w - 3, h - 3, c, 10)
        cv.rect(6, 6, w - 6, h // 2, (255, 255, 255, 50), 8)
        return cv

    p["button"] = button((70, 90, 110, 255))
    p["buttonOk"] = button(GREEN)
    p["buttonSkip"] = button((90, 90, 90, 255), 120, 44)
    # Plain: a video button's play icon is an element of its own, placed clear of its label.
    p["buttonVideo"] = button((180, 110, 30, 255))
    for name, edge in (("dialog", (90, 100, 110, 255)), ("dialogFail", RED), ("dialogComplete", GOLD)):
        cv = Canvas(320, 200)
        cv.rect(0, 0, 320, 200, edge, 16)
        cv.rect(5, 5, 315, 195, DARK, 12)
        cv.rect(5, 5, 315, 40, (edge[0], edge[1], edge[2], 120), 12)
        p[name] = cv
    cv = Canvas(96, 40)
    cv.rect(0, 0, 96, 40, (0, 0, 0, 140), 8)
    p["panel"] = cv
    for name, top, bottom in (("loadingBackground", (20, 26, 36, 255), (70, 40, 30, 255)),
                              ("menuBackground", (30, 40, 60, 255), (110, 70, 40, 255)),
                              ("splashBackground", (10, 10, 12, 255), (40, 20, 14, 255))):
        cv = Canvas(256, 144)
        cv.vgrad(top, bottom)
        r = random.Random(name)
        for k in range(18):  # a skyline of blocks along the bottom
            x = k * 15 + r.randint(-3, 3)
            h = r.randint(20, 70)
            cv.rect(x, 144 - h, x + r.randint(10, 16), 144, (15, 15, 18, 255))
        p[name] = cv
    cv = Canvas(128, 128)
    cv.disc(64, 64, 60, (255, 255, 255, 60))
    cv.disc(64, 64, 60, (255, 255, 255, 160), ring=3)
    cv.disc(64, 64, 22, (255, 255, 255, 170))
    p["joystick"] = cv

    def icon(name, draw):
        cv = Canvas(64, 64)
        cv.disc(32, 32, 30, (0, 0, 0, 120))
        cv.disc(32, 32, 30, (255, 255, 255, 180), ring=2)
        draw(cv)
        p[name] = cv

    icon("iconFire", lambda cv: (cv.disc(32, 32, 12, RED), cv.disc(32, 32, 5, WHITE)))
    icon("iconSprint", lambda cv: cv.polygon([(18, 20), (34, 32), (18, 44), (24, 32)], WHITE) or
         cv.polygon([(32, 20), (48, 32), (32, 44), (38, 32)], WHITE))
    icon("iconGrenade", lambda cv: (cv.disc(32, 36, 13, (80, 100, 60, 255)), cv.rect(28, 16, 36, 24, WHITE)))
    icon("iconPause", lambda cv: (cv.rect(22, 18, 29, 46, WHITE), cv.rect(35, 18, 42, 46, WHITE)))
    icon("iconReload", lambda cv: (cv.disc(32, 32, 14, WHITE, ring=3), cv.polygon([(40, 14), (50, 22), (38, 26)], WHITE)))
    icon("iconAim", lambda cv: (cv.disc(32, 32, 14, WHITE, ring=2), cv.rect(31, 12, 33, 52, WHITE), cv.rect(12, 31, 52, 33, WHITE)))
    icon("iconJump", lambda cv: cv.polygon([(32, 14), (48, 34), (38, 34), (38, 50), (26, 50), (26, 34), (16, 34)], WHITE))
    icon("iconCrouch", lambda cv: cv.polygon([(32, 50), (48, 30), (38, 30), (38, 14), (26, 14), (26, 30), (16, 30)], WHITE))
    icon("iconSwitch", lambda cv: (cv.rect(14, 26, 50, 32, WHITE), cv.rect(20, 32, 26, 44, WHITE)))
    icon("iconBomb", lambda cv: (cv.rect(18, 24, 46, 44, (150, 40, 30, 255)), cv.rect(30, 16, 34, 24, WHITE)))
    icon("iconSettings", lambda cv: (cv.disc(32, 32, 16, WHITE), cv.disc(32, 32, 7, (0, 0, 0, 255))))
    icon("iconSound", lambda cv: cv.polygon([(16, 26), (26, 26), (38, 16), (38, 48), (26, 38), (16, 38)], WHITE))
    icon("iconMusic", lambda cv: (cv.disc(24, 44, 7, WHITE), cv.rect(29, 16, 33, 44, WHITE), cv.rect(29, 16, 46, 21, WHITE)))
    icon("iconCoin", lambda cv: (cv.disc(32, 32, 16, GOLD), cv.disc(32, 32, 11, (200, 140, 30, 255), ring=2)))
    icon("iconHealth", lambda cv: (cv.rect(28, 16, 36, 48, RED), cv.rect(16, 28, 48, 36, RED)))
    icon("iconDamage", lambda cv: cv.polygon([(34, 12), (20, 36), (30, 36), (26, 52), (44, 26), (33, 26)], GOLD))
    icon("iconLock", lambda cv: (cv.disc(32, 26, 9, WHITE, ring=3), cv.rect(20, 28, 44, 48, WHITE)))
    icon("iconHome", lambda cv: cv.polygon([(32, 14), (50, 32), (44, 32), (44, 50), (20, 50), (20, 32), (14, 32)], WHITE))
    icon("iconStore", lambda cv: (cv.rect(18, 26, 46, 48, WHITE), cv.disc(32, 24, 8, WHITE, ring=2)))
    icon("iconVideo", lambda cv: cv.polygon([(24, 18), (24, 46), (46, 32)], WHITE))
    icon("iconSurvival", lambda cv: (cv.disc(32, 32, 15, RED, ring=3), cv.disc(32, 32, 5, RED)))

    # The HUD's readouts: each number beside a plain sign of what it counts, on no ring of its own.
    def sign(name, draw):
        cv = Canvas(64, 64)
        draw(cv)
        p[name] = cv

    def cross(cv):
        cv.rect(23, 8, 41, 56, (90, 20, 16, 255), 4)
        cv.rect(8, 23, 56, 41, (90, 20, 16, 255), 4)
        cv.rect(26, 11, 38, 53, (225, 60, 48, 255), 3)
        cv.rect(11, 26, 53, 38, (225, 60, 48, 255), 3)
        cv.rect(27, 12, 37, 24, (255, 140, 120, 255), 3)

    def rounds(cv):
        for k, x in enumerate((12, 27, 42)):
            cv.rect(x, 22, x + 11, 56, (150, 105, 30, 255), 2)  # the case
            cv.rect(x + 1, 23, x + 10, 54, (225, 175, 70, 255), 2)
            cv.polygon([(x, 22), (x + 11, 22), (x + 9, 12), (x + 5.5, 6), (x + 2, 12)], (200, 120, 70, 255))  # the bullet
            cv.rect(x, 48, x + 11, 51, (120, 80, 20, 255))

    def sight(cv):
        cv.disc(32, 32, 22, (235, 235, 235, 255), ring=4)
        cv.disc(32, 32, 5, (225, 60, 48, 255))
        for x0, y0, x1, y1 in ((32, 4, 32, 18), (32, 46, 32, 60), (4, 32, 18, 32), (46, 32, 60, 32)):
            cv.line(x0, y0, x1, y1, (235, 235, 235, 255), 4)

    sign("hudHealth", cross)
    sign("hudAmmo", rounds)
    sign("hudKills", sight)
    # The grenade count's badge: a dark round tile with a gold edge, under the count's figure.
    cv = Canvas(64, 40)
    cv.rect(0, 0, 64, 40, (235, 180, 60, 255), 12)
    cv.rect(3, 3, 61, 37, (24, 26, 30, 235), 10)
    p["hudBadge"] = cv
    for k, (name, color) in enumerate((("iconFacebook", (59, 89, 152, 255)), ("iconTwitter", (29, 161, 242, 255)),
                                       ("iconInstagram", (193, 53, 132, 255)), ("iconYoutube", (230, 33, 23, 255)))):
        icon(name, lambda cv, c=color: cv.rect(18, 18, 46, 46, c, 6))
    cv = Canvas(64, 64)
    for a in range(4):
        ang = a * math.pi / 2 + math.pi / 4
        cv.line(32 + math.cos(ang) * 8, 32 + math.sin(ang) * 8, 32 + math.cos(ang) * 20, 32 + math.sin(ang) * 20,
                WHITE, 3)
    p["hitMarker"] = cv
    cv = Canvas(128, 16)
    cv.rect(0, 0, 128, 16, (0, 0, 0, 160), 4)
    cv.rect(2, 2, 126, 14, GREEN, 3)
    p["healthBar"] = cv
    cv = Canvas(8, 8, (0, 0, 0, 255))
    p["fade"] = cv
    for k in range(4):  # star ratings: k gold stars of three
        cv = Canvas(120, 40)
        for s in range(3):
            star(cv, 20 + s * 40, 21, 18, GOLD if s < k else (80, 80, 80, 200))
        p[f"stars{k}"] = cv
    cv = Canvas(48, 48)
    cv.disc(24, 24, 8, (10, 10, 10, 240))
    cv.disc(24, 24, 14, (200, 200, 200, 120), ring=2)
    r = random.Random("bulletHole")
    for k in range(7):
        a = r.uniform(0, TAU)
        cv.line(24 + math.cos(a) * 9, 24 + math.sin(a) * 9, 24 + math.cos(a) * 23, 24 + math.sin(a) * 23,
                (230, 230, 230, 170), 1.2)
    p["bulletHole"] = cv
    cv = Canvas(256, 144)
    r = random.Random("crack")
    for k in range(14):
        x, y = 128 + r.uniform(-10, 10), 72 + r.uniform(-10, 10)
        a = r.uniform(0, TAU)
        for seg in range(6):
            nx, ny = x + math.cos(a) * 18, y + math.sin(a) * 18
            cv.line(x, y, nx, ny, (235, 240, 245, 190), 1.3)
            x, y, a = nx, ny, a + r.uniform(-0.5, 0.5)
    p["crack"] = cv
    cv = Canvas(64, 64)
    r = random.Random("rain")
    for k in range(40):
        x, y = r.uniform(0, 64), r.uniform(0, 64)
        cv.line(x, y, x - 2, y + 8, (200, 210, 230, 110), 1)
    p["rainDrops"] = cv
    cv = Canvas(256, 144)
    for k in range(30):
        r2 = random.Random(f"blood{k}")
        cv.disc(r2.choice([r2.uniform(0, 40), r2.uniform(216, 256)]), r2.uniform(0, 144), r2.uniform(6, 20),
                (150, 10, 10, 120))
    p["bloodOverlay"] = cv
    # Weapon cards: a silhouette per weapon on a dark card.
    shapes = {
        "Rifle": [(20, 30, 150, 38), (60, 38, 80, 58), (130, 38, 160, 50)],
        "Carbine": [(30, 30, 140, 38), (65, 38, 82, 56), (120, 38, 150, 48)],
        "AssaultRifle": [(20, 28, 150, 38), (70, 38, 86, 62), (130, 38, 162, 52)],
        "Shotgun": [(15, 32, 160, 39), (110, 39, 162, 50), (50, 39, 70, 46)],
        "MachineGun": [(10, 28, 160, 40), (60, 40, 90, 60), (130, 40, 165, 54)],
        "SniperRifle": [(5, 32, 165, 38), (70, 22, 110, 30), (130, 38, 165, 52)],
        "RocketLauncher": [(10, 26, 165, 42), (70, 42, 84, 58)],
        "Minigun": [(20, 24, 150, 44), (60, 44, 90, 64), (140, 28, 168, 40)],
    }
    for name, rects in shapes.items():
        cv = Canvas(180, 90)
        cv.rect(0, 0, 180, 90, (25, 30, 36, 255), 10)
        cv.rect(0, 0, 180, 90, (120, 130, 140, 255), 10)
        cv.rect(3, 3, 177, 87, (25, 30, 36, 255), 8)
        for x0, y0, x1, y1 in rects:
            cv.rect(x0 + 4, y0 + 4, x1 - 4, y1 + 4, (200, 200, 200, 255), 2)
        p["card" + name] = cv
    cv = Canvas(128, 64)
    cv.rect(0, 0, 128, 64, (30, 30, 30, 255), 6)
    star(cv, 32, 32, 20, GOLD)
    cv.rect(60, 22, 118, 30, WHITE)
    cv.rect(60, 36, 104, 42, (200, 200, 200, 255))
    p["logo"] = cv
    p["appIcon"] = app_icon()
    for k in range(1, 6):  # the privacy-policy picture of each brand
        cv = Canvas(96, 48)
        hue = [(200, 60, 50), (50, 120, 200), (60, 160, 90), (200, 150, 40), (140, 70, 180)][k - 1]
        cv.rect(0, 0, 96, 48, hue + (255,), 8)
        cv.rect(10, 14, 86, 20, WHITE)
        cv.rect(10, 26, 70, 32, WHITE)
        p[f"privacy{k}"] = cv
    for q, label in enumerate(("low", "medium", "high")):  # quality buttons, on and off
        for state, fill in (("On", GOLD), ("Off", (70, 80, 90, 255))):
            cv = button(fill, 120, 48)
            for b in range(q + 1):
                cv.rect(14 + b * 12, 34 - b * 8, 22 + b * 12, 40, WHITE)
            p[label + state] = cv
    for name, fill in (("starWhite", (235, 235, 235, 255)), ("starYellow", GOLD)):
        cv = Canvas(48, 48)
        star(cv, 24, 25, 22, fill)
        p[name] = cv
    cv = Canvas(160, 90)
    cv.rect(0, 0, 160, 90, (50, 50, 50, 255), 8)
    p["cardBlank"] = cv
    cv = Canvas(96, 48)
    cv.rect(0, 0, 96, 48, (90, 90, 90, 255), 8)
    cv.rect(10, 14, 86, 20, WHITE)
    p["privacyDefault"] = cv
    for k in range(1, 4):  # cross-promotion cards: the card's name is the number of the sibling game it shows
        cv = Canvas(160, 90)
        cv.vgrad([(40, 60, 90, 255), (90, 40, 40, 255), (40, 90, 50, 255)][k - 1], (10, 10, 10, 255))
        star(cv, 80, 45, 26, GOLD)
        p[str(k)] = cv
    return p


# ---------------------------------------------------------------------------------------------- output

def generate():
    files = {}
    snd = {**sounds(), **variants(), **cues()}
    pic = pictures()
    for name, samples in snd.items():
        files[f"sounds/{name}.wav"] = wav_bytes(samples)
    for name, cv in pic.items():
        files[f"pictures/{name}.png"] = png_bytes(cv)
    if not moviegen.encoder_available():
        sys.exit(f"tools/mediagen.py: {moviegen.ENCODER} not found (Debian package libtheora-bin); "
                 "the brand movies cannot be made")
    mov = moviegen.movies()
    for name, data in mov.items():
        files[f"movies/{name}"] = data
    for name, data in modelgen.models().items():
        files[f"models/{name}"] = data
    assets = {"clip": sorted(snd), "picture": sorted(pic), "movie": sorted(mov)}
    files["assets.json"] = (json.dumps(assets, indent=1) + "\n").encode()
    return files


def same(rel, a, b):
    if rel.endswith(".png"):
        try:
            return png_pixels(a) == png_pixels(b)
        except (zlib.error, struct.error):
            return False
    return a == b


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with content/ instead of writing")
    ap.add_argument("--content", default=str(CONTENT), help="content folder (default: the repository's)")
    args = ap.parse_args()
    out = Path(args.content)
    files = generate()
    stale = []
    for rel, data in sorted(files.items()):
        p = out / rel
        old = p.read_bytes() if p.exists() else None
        if old is not None and same(rel, old, data):
            continue
        if args.check:
            stale.append(rel)
        else:
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_bytes(data)
    for rel in stale:
        print(f"{out / rel}: differs from what tools/mediagen.py makes; run tools/mediagen.py")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
