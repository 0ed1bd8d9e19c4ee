"""The brand movies the splash plays: short Theora movies in Ogg, one per brand, drawn frame by frame here and
compressed by Debian's Theora encoder (theora_encoder_example, package libtheora-bin).

The splash names its movies itself ("Quella.mp4" and so on); the files keep those names and hold Ogg Theora,
which the game's player recognises by its contents. Each movie is a title card: the brand's colour, its
emblem growing in the middle and a bar sweeping under it. The encoder numbers its stream at random, so the
stream's serial number is set to a fixed one afterwards (and each page's checksum with it): every run writes
the same bytes.
"""
import os
import shutil
import subprocess
import tempfile

WIDTH, HEIGHT = 256, 144
FPS = 24
FRAMES = 36  # 1.5 s
SERIAL = 0x43464D56  # the stream number every movie carries
ENCODER = "theora_encoder_example"

# name, background, emblem, bar (RGB); the background is what a player sees around the emblem.
BRANDS = [
    ("Quella", (24, 60, 120), (240, 200, 60), (250, 250, 250)),
    ("Brix", (150, 40, 30), (250, 230, 200), (40, 40, 40)),
    ("Orlo", (20, 110, 70), (230, 240, 230), (250, 210, 60)),
    ("Zandor", (70, 30, 110), (120, 220, 250), (250, 250, 250)),
    ("Tovik", (40, 40, 44), (250, 120, 40), (200, 200, 210)),
]


def yuv(rgb):
    """BT.601 with its reference ranges (luma 16 to 235, chroma 16 to 240), as Theora's colours are."""
    r, g, b = rgb
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255
    u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255
    v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255
    return tuple(max(0, min(255, int(round(c)))) for c in (y, u, v))


class Frame:
    def __init__(self, color):
        y, u, v = yuv(color)
        self.y = bytearray([y]) * (WIDTH * HEIGHT)
        self.u = bytearray([u]) * (WIDTH * HEIGHT // 4)
        self.v = bytearray([v]) * (WIDTH * HEIGHT // 4)

    def span(self, row, x0, x1, color):
        """One row of pixels [x0, x1) in luma; chroma follows on even rows."""
        x0, x1 = max(0, x0), min(WIDTH, x1)
        if not 0 <= row < HEIGHT or x1 <= x0:
            return
        y, u, v = yuv(color)
        self.y[row * WIDTH + x0:row * WIDTH + x1] = bytes([y]) * (x1 - x0)
        if row % 2 == 0:
            cw = WIDTH // 2
            c0, c1 = x0 // 2, (x1 + 1) // 2
            base = (row // 2) * cw
            self.u[base + c0:base + c1] = bytes([u]) * (c1 - c0)
            self.v[base + c0:base + c1] = bytes([v]) * (c1 - c0)

    def rect(self, x0, y0, x1, y1, color):
        for row in range(y0, y1):
            self.span(row, x0, x1, color)

    def disc(self, cx, cy, r, color):
        for row in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (row - cy) ** 2
            if d >= 0:
                half = int(d ** 0.5)
                self.span(row, cx - half, cx + half + 1, color)


def frames(brand):
    _, bg, emblem, bar = brand
    out = []
    for f in range(FRAMES):
        t = f / (FRAMES - 1)
        fr = Frame(bg)
        grow = min(1.0, t * 2.0)
        fr.disc(WIDTH // 2, HEIGHT // 2 - 10, 8 + 28 * grow, emblem)
        fr.disc(WIDTH // 2, HEIGHT // 2 - 10, (8 + 28 * grow) * 0.45, bg)
        sweep = int(WIDTH * 0.2 + WIDTH * 0.6 * t)
        fr.rect(int(WIDTH * 0.2), HEIGHT // 2 + 36, sweep, HEIGHT // 2 + 42, bar)
        out.append(fr)
    return out


def y4m(brand):
    head = f"YUV4MPEG2 W{WIDTH} H{HEIGHT} F{FPS}:1 Ip A1:1 C420jpeg\n".encode()
    body = b"".join(b"FRAME\n" + bytes(fr.y) + bytes(fr.u) + bytes(fr.v) for fr in frames(brand))
    return head + body


def _crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


CRC = _crc_table()


def ogg_crc(data):
    c = 0
    for b in data:
        c = ((c << 8) & 0xFFFFFFFF) ^ CRC[((c >> 24) & 0xFF) ^ b]
    return c


def fix_serial(data):
    """Every page gets the fixed stream number and its checksum again."""
    out = bytearray(data)
    at = 0
    while at < len(out):
        if out[at:at + 4] != b"OggS":
            raise ValueError(f"not an Ogg page at byte {at}")
        segments = out[at + 26]
        size = 27 + segments + sum(out[at + 27:at + 27 + segments])
        out[at + 14:at + 18] = SERIAL.to_bytes(4, "little")
        out[at + 22:at + 26] = b"\0\0\0\0"
        out[at + 22:at + 26] = ogg_crc(out[at:at + size]).to_bytes(4, "little")
        at += size
    return bytes(out)


def encoder_available():
    return shutil.which(ENCODER) is not None


def encode(brand):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.y4m")
        dst = os.path.join(tmp, "out.ogv")
        with open(src, "wb") as f:
            f.write(y4m(brand))
        subprocess.run([ENCODER, "-v", "6", "-k", str(FRAMES), "-o", dst, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(dst, "rb") as f:
            return fix_serial(f.read())


def movies():
    """file name -> bytes, for every brand."""
    return {f"{b[0]}.mp4": encode(b) for b in BRANDS}
