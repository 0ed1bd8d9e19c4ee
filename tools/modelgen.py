"""The game's models: glTF 2.0 binary files (.glb) built shape by shape, and the table that says which entity
of the scenes is drawn with which model (content/models/models.json). tools/mediagen.py writes them.

Everything is authored in the engine's own frame (x right, y up, z forward, metres; left-handed) and written
in glTF's (right-handed, +Y up, the model facing +Z): x is mirrored on the way out (positions, normals,
rotations, inverse bind matrices) and each triangle's winding turned, so any glTF viewer shows the model as
the game does, and the game's loader mirrors x back.

    soldier_*.glb   a rigged humanoid: 17 joints, one skin, eight clips (idle, walk, run, aim, fire, reload,
                    hit, die), a 64x64 camouflage texture; kit variants for enemies, allies, the captain
                    and the general
    fp_*.glb        a weapon held in the player's view (his sleeves and gloves on it): nodes for the parts
                    that move (Weapon, Mag, Slide or Bolt, Barrels, ArmL), empty nodes Muzzle and Sights,
                    clips idle, fire, reload (as long as the weapon's reload in tools/tables.json), switch
    the props       crate, sandbags, barrel, hut, building, ruin, wall, fence, tree, rock, lamp, turret, jeep
                    (clip drive turns its wheels), grenade, stun grenade, bomb, weapon case, ammo box

Standard library only and no randomness but generators seeded by name: the bytes are the same on every run.
"""
import json
import math
import random
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# ---------------------------------------------------------------------------------------------- maths


def v_add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def v_sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def v_mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def v_dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def v_cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def v_len(a):
    return math.sqrt(v_dot(a, a))


def v_norm(a):
    n = v_len(a)
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-12 else (0.0, 1.0, 0.0)


Q_ID = (0.0, 0.0, 0.0, 1.0)  # x, y, z, w


def q_axis(axis, deg):
    a = v_norm(axis)
    h = math.radians(deg) / 2
    s = math.sin(h)
    return (a[0] * s, a[1] * s, a[2] * s, math.cos(h))


def q_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def q_inv(q):
    return (-q[0], -q[1], -q[2], q[3])


def q_rot(q, v):
    p = q_mul(q_mul(q, (v[0], v[1], v[2], 0.0)), q_inv(q))
    return (p[0], p[1], p[2])


def q_euler(x=0.0, y=0.0, z=0.0):
    """Degrees about y, then x, then z applied to the vector last to first (yaw of pitch of roll)."""
    return q_mul(q_axis((0, 1, 0), y), q_mul(q_axis((1, 0, 0), x), q_axis((0, 0, 1), z)))


def q_from_to(u, v):
    u, v = v_norm(u), v_norm(v)
    d = v_dot(u, v)
    if d < -0.999999:
        axis = v_cross((1, 0, 0), u)
        if v_len(axis) < 1e-6:
            axis = v_cross((0, 1, 0), u)
        return q_axis(axis, 180)
    c = v_cross(u, v)
    q = (c[0], c[1], c[2], 1 + d)
    n = math.sqrt(sum(k * k for k in q))
    return tuple(k / n for k in q)


def q_norm(q):
    n = math.sqrt(sum(k * k for k in q))
    q = tuple(k / n for k in q)
    return q if q[3] >= 0 else tuple(-k for k in q)


def q_slerp(a, b, t):
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        b, d = tuple(-k for k in b), -d
    if d > 0.9995:
        return q_norm(tuple(x + (y - x) * t for x, y in zip(a, b)))
    th = math.acos(d)
    s = math.sin(th)
    wa, wb = math.sin((1 - t) * th) / s, math.sin(t * th) / s
    return q_norm(tuple(x * wa + y * wb for x, y in zip(a, b)))


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def hexcol(h, a=1.0):
    h = h.lstrip("#")
    return (int(h[0:2], 16) / 255, int(h[2:4], 16) / 255, int(h[4:6], 16) / 255, a)


def shade(c, k):
    return (min(1.0, c[0] * k), min(1.0, c[1] * k), min(1.0, c[2] * k), c[3])


# ---------------------------------------------------------------------------------------------- meshes

class Mesh:
    """Triangles with flat or smooth normals, a colour, texture coordinates and one joint per vertex."""

    def __init__(self):
        self.pos, self.nrm, self.col, self.uv, self.joint, self.idx = [], [], [], [], [], []

    def vert(self, p, n, c, uv, j):
        self.pos.append(p)
        self.nrm.append(v_norm(n))
        self.col.append(c)
        self.uv.append(uv)
        self.joint.append(j)
        return len(self.pos) - 1

    def quad(self, a, b, c, d, col, j, uvf):
        """Corners in turn, counter-clockwise seen from outside (the normal is (b - a) x (c - a))."""
        n = v_cross(v_sub(b, a), v_sub(c, a))
        if v_len(n) < 1e-12:
            n = v_cross(v_sub(c, a), v_sub(d, a))
        k = [self.vert(p, n, col, uvf(p, n), j) for p in (a, b, c, d)]
        self.idx += [k[0], k[1], k[2], k[0], k[2], k[3]]

    def tri(self, a, b, c, col, j, uvf):
        n = v_cross(v_sub(b, a), v_sub(c, a))
        k = [self.vert(p, n, col, uvf(p, n), j) for p in (a, b, c)]
        self.idx += k

    def extend(self, other):
        base = len(self.pos)
        self.pos += other.pos
        self.nrm += other.nrm
        self.col += other.col
        self.uv += other.uv
        self.joint += other.joint
        self.idx += [i + base for i in other.idx]


def uv_plain(p, n):
    """The texture's plain grain (its right half), laid by position so it varies across a surface."""
    ax = [abs(n[0]), abs(n[1]), abs(n[2])]
    if ax[0] >= ax[1] and ax[0] >= ax[2]:
        s, t = p[2], p[1]
    elif ax[1] >= ax[2]:
        s, t = p[0], p[2]
    else:
        s, t = p[0], p[1]
    return (0.75 + 0.2 * math.sin(s * 3.1 + t * 1.7), 0.5 + 0.45 * math.sin(t * 2.3 - s * 1.1))


def uv_camo(p, n):
    """The texture's camouflage (its left half), spread over the body by place."""
    s = p[0] * 0.8 + p[2] * 0.6
    t = p[1]
    return (0.03 + 0.44 * (0.5 + 0.5 * math.sin(s * 2.9 + t * 0.7)), 0.03 + 0.94 * ((t * 0.55) % 1.0))


def transform_point(m, p):
    """m: (rotation quaternion, translation, scale) applied as scale, rotate, move."""
    q, t, s = m
    return v_add(q_rot(q, (p[0] * s[0], p[1] * s[1], p[2] * s[2])), t)


def add_box(mesh, centre, size, col, j=0, rot=Q_ID, uvf=uv_plain, taper=(1.0, 1.0), bevel=0.0, skip=()):
    """A box; taper scales its top face (x, z); bevel cuts its vertical edges; skip names faces left out
    ("+y", "-y", ...)."""
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2

    def P(x, y, z):
        if y > 0:
            x, z = x * taper[0], z * taper[1]
        return v_add(centre, q_rot(rot, (x, y, z)))

    def face(pts, name):
        if name in skip:
            return
        mid = v_mul(sum_v(pts), 1 / len(pts))
        add_poly(mesh, pts, v_sub(mid, centre), col, j, uvf)
    b = min(bevel, hx * 0.9, hz * 0.9) if bevel > 0 else 0
    ring = [(hx, -hz + b), (hx, hz - b), (hx - b, hz), (-hx + b, hz), (-hx, hz - b), (-hx, -hz + b),
            (-hx + b, -hz), (hx - b, -hz)] if b else [(hx, -hz), (hx, hz), (-hx, hz), (-hx, -hz)]
    bot = [P(x, -hy, z) for x, z in ring]
    top = [P(x, hy, z) for x, z in ring]
    n = len(ring)
    names = ["+x", "", "+z", "", "-x", "", "-z", ""] if b else ["+x", "+z", "-x", "-z"]
    for i in range(n):
        k = (i + 1) % n
        face([bot[i], bot[k], top[k], top[i]], names[i])
    if "+y" not in skip:
        add_poly(mesh, top, q_rot(rot, (0, 1, 0)), col, j, uvf)
    if "-y" not in skip:
        add_poly(mesh, bot, q_rot(rot, (0, -1, 0)), col, j, uvf)


def sum_v(pts):
    s = (0.0, 0.0, 0.0)
    for p in pts:
        s = v_add(s, p)
    return s


def add_poly(mesh, pts, out, col, j, uvf, normals=None):
    """A convex polygon (a fan from its first corner), wound so that it faces `out`; flat unless normals."""
    n = (0.0, 0.0, 0.0)
    for i in range(1, len(pts) - 1):
        n = v_add(n, v_cross(v_sub(pts[i], pts[0]), v_sub(pts[i + 1], pts[0])))
    if v_dot(n, out) < 0:
        pts = pts[::-1]
        normals = normals[::-1] if normals else None
        n = v_mul(n, -1)
    if v_len(n) < 1e-12:
        return
    k = [mesh.vert(p, normals[i] if normals else n, col, uvf(p, normals[i] if normals else n), j)
         for i, p in enumerate(pts)]
    for i in range(1, len(k) - 1):
        mesh.idx += [k[0], k[i], k[i + 1]]


def add_tube(mesh, a, b, ra, rb, col, j=0, sides=8, caps=True, uvf=uv_plain, smooth=True, squash=1.0):
    """A frustum from point a (radius ra) to point b (radius rb)."""
    axis = v_norm(v_sub(b, a))
    ref = (0, 0, 1) if abs(axis[2]) < 0.9 else (1, 0, 0)
    u = v_norm(v_cross(axis, ref))
    w = v_cross(u, axis)
    length = max(1e-6, v_len(v_sub(b, a)))
    ring_a, ring_b, nrm = [], [], []
    for i in range(sides):
        ang = 2 * math.pi * (i + 0.5) / sides
        d = v_add(v_mul(u, math.cos(ang)), v_mul(w, math.sin(ang) * squash))
        ring_a.append(v_add(a, v_mul(d, ra)))
        ring_b.append(v_add(b, v_mul(d, rb)))
        nrm.append(v_norm(v_add(d, v_mul(axis, (ra - rb) / length))))
    for i in range(sides):
        k = (i + 1) % sides
        out = v_norm(v_add(nrm[i], nrm[k]))
        pts = [ring_a[i], ring_a[k], ring_b[k], ring_b[i]]
        add_poly(mesh, pts, out, col, j, uvf, [nrm[i], nrm[k], nrm[k], nrm[i]] if smooth else None)
    if caps:
        if ra > 1e-3:
            add_poly(mesh, ring_a, v_mul(axis, -1), col, j, uvf)
        if rb > 1e-3:
            add_poly(mesh, ring_b, axis, col, j, uvf)


def add_ball(mesh, centre, radii, col, j=0, stacks=6, slices=8, uvf=uv_plain, top=1.0, rot=Q_ID, smooth=True):
    """An ellipsoid; top < 1 cuts it below (a dome: top=0.5 keeps the upper half, closed by a floor)."""
    last = max(1, round(stacks * top))
    rings = []
    for i in range(last + 1):
        lat = math.pi * i / stacks
        ring = []
        for k in range(slices):
            lon = 2 * math.pi * k / slices
            d = (math.sin(lat) * math.cos(lon), math.cos(lat), math.sin(lat) * math.sin(lon))
            p = v_add(centre, q_rot(rot, (d[0] * radii[0], d[1] * radii[1], d[2] * radii[2])))
            n = v_norm(q_rot(rot, (d[0] / radii[0], d[1] / radii[1], d[2] / radii[2])))
            ring.append((p, n))
        rings.append(ring)
    for i in range(last):
        for k in range(slices):
            kk = (k + 1) % slices
            quad = [rings[i][k], rings[i][kk], rings[i + 1][kk], rings[i + 1][k]]
            if i == 0:
                quad = [quad[0], quad[2], quad[3]]
            if i == stacks - 1:
                quad = [quad[0], quad[1], quad[2]]
            out = v_norm(v_add(v_add(quad[0][1], quad[1][1]), quad[2][1]))
            add_poly(mesh, [q[0] for q in quad], out, col, j, uvf, [q[1] for q in quad] if smooth else None)
    if last < stacks:  # the floor of a dome
        add_poly(mesh, [p for p, _ in rings[last]], q_rot(rot, (0, -1, 0)), col, j, uvf)


def add_cone(mesh, base, apex, r, col, j=0, sides=8, uvf=uv_plain):
    add_tube(mesh, base, apex, r, 0.0, col, j, sides, True, uvf, smooth=False)


# ---------------------------------------------------------------------------------------------- textures

def texture_png(name, camo, grain=(232, 232, 232), stripes=False):
    """64x64: camouflage blobs in the left half (three colours over a base), a light grain in the right;
    stripes: darker seams every eight texels across the left half (planks, panels)."""
    r = random.Random(name)
    w = h = 64
    base = camo[0]
    px = [[list(base) for _ in range(w)] for _ in range(h)]
    for colour in camo[1:]:
        for _ in range(14):
            cx, cy = r.uniform(0, 32), r.uniform(0, 64)
            rx, ry = r.uniform(2.5, 6), r.uniform(2, 5)
            for y in range(h):
                for x in range(32):
                    dx = min(abs(x + 0.5 - cx), 32 - abs(x + 0.5 - cx)) / rx
                    dy = min(abs(y + 0.5 - cy), 64 - abs(y + 0.5 - cy)) / ry
                    if dx * dx + dy * dy < 1 + 0.3 * math.sin(x * 1.7 + y * 2.3):
                        px[y][x] = list(colour)
    if stripes:
        for y in range(h):
            for x in range(0, 32, 8):
                px[y][x] = [v * 6 // 10 for v in px[y][x]]
    for y in range(h):
        for x in range(w):
            if x < 32:
                n = r.randint(-10, 10)
                px[y][x] = [max(0, min(255, v + n)) for v in px[y][x]]
            else:
                n = r.randint(-18, 12) + (6 if (x + y * 3) % 7 == 0 else 0)
                px[y][x] = [max(0, min(255, v + n)) for v in grain]
    rows = b"".join(b"\x00" + bytes(v for p in row for v in (p[0], p[1], p[2], 255)) for row in px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


# ---------------------------------------------------------------------------------------------- glTF writer

class Glb:
    """Builds one binary glTF file: nodes, meshes (one primitive each), at most one skin, animations."""

    def __init__(self, name):
        self.name = name
        self.bin = bytearray()
        self.views, self.accessors, self.nodes, self.meshes = [], [], [], []
        self.animations, self.skins, self.images = [], [], []
        self.textured = False

    def _view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.bin += data
        self.views.append(view)
        return len(self.views) - 1

    def _accessor(self, data, ctype, count, kind, target=None, normalized=False, minmax=None):
        acc = {"bufferView": self._view(data, target), "componentType": ctype, "count": count, "type": kind}
        if normalized:
            acc["normalized"] = True
        if minmax:
            acc["min"], acc["max"] = minmax
        self.accessors.append(acc)
        return len(self.accessors) - 1

    def floats(self, values, kind, minmax=False):
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        flat = [float(x) for v in values for x in (v if width > 1 else (v,))]
        mm = None
        if minmax:
            cols = [flat[i::width] for i in range(width)]
            mm = ([_f32(min(c)) for c in cols], [_f32(max(c)) for c in cols])
        return self._accessor(struct.pack(f"<{len(flat)}f", *flat), 5126, len(values), kind, minmax=mm)

    def node(self, name, parent=None, t=(0, 0, 0), r=Q_ID, mesh=None, skin=None):
        """Engine-frame translation and rotation; returns the node's index."""
        n = {"name": name}
        gt, gr = _mirror_t(t), _mirror_q(r)
        if any(abs(x) > 1e-9 for x in gt):
            n["translation"] = [_f32(x) for x in gt]
        if any(abs(x) > 1e-9 for x in gr[:3]):
            n["rotation"] = [_f32(x) for x in gr]
        if mesh is not None:
            n["mesh"] = mesh
        if skin is not None:
            n["skin"] = skin
        self.nodes.append(n)
        idx = len(self.nodes) - 1
        if parent is not None:
            self.nodes[parent].setdefault("children", []).append(idx)
        return idx

    def mesh(self, m, name, skinned=False):
        """Adds mesh m (engine frame); returns the glTF mesh index. Equal corners are stored once."""
        m = _welded(m)
        pos = [_mirror_t(p) for p in m.pos]
        nrm = [_mirror_t(n) for n in m.nrm]
        attrs = {
            "POSITION": self.floats(pos, "VEC3", minmax=True),
            "NORMAL": self.floats(nrm, "VEC3"),
            "COLOR_0": self._accessor(bytes(max(0, min(255, round(c * 255))) for col in m.col for c in col),
                                      5121, len(m.col), "VEC4", normalized=True),
            "TEXCOORD_0": self.floats(m.uv, "VEC2"),
        }
        if skinned:
            attrs["JOINTS_0"] = self._accessor(bytes(x for j in m.joint for x in (j, 0, 0, 0)), 5121, len(m.joint), "VEC4")
            attrs["WEIGHTS_0"] = self._accessor(bytes(x for _ in m.joint for x in (255, 0, 0, 0)), 5121, len(m.joint),
                                                "VEC4", normalized=True)
        tris = []
        for i in range(0, len(m.idx), 3):
            tris += [m.idx[i], m.idx[i + 2], m.idx[i + 1]]  # mirrored: the winding turns
        big = len(m.pos) > 65535
        data = struct.pack(f"<{len(tris)}{'I' if big else 'H'}", *tris)
        attrs_idx = self._accessor(data, 5125 if big else 5123, len(tris), "SCALAR")
        prim = {"attributes": attrs, "indices": attrs_idx, "material": 0}
        self.meshes.append({"name": name, "primitives": [prim]})
        return len(self.meshes) - 1

    def texture(self, png):
        self.images.append({"bufferView": self._view(png), "mimeType": "image/png"})
        self.textured = True

    def skin(self, joints, inverse_binds, name):
        ibm = [_mirror_m(m) for m in inverse_binds]
        acc = self.floats([x for m in ibm for x in m], "SCALAR")
        self.accessors[acc]["type"] = "MAT4"
        self.accessors[acc]["count"] = len(ibm)
        self.skins.append({"name": name, "joints": joints, "inverseBindMatrices": acc, "skeleton": joints[0]})
        return len(self.skins) - 1

    def animation(self, name, channels):
        """channels: (node, "rotation" | "translation", times, values in the engine frame)."""
        samplers, chans = [], []
        inputs = {}
        for node, path, times, values in channels:
            inp = inputs.get(tuple(times))
            if inp is None:
                inp = inputs[tuple(times)] = self.floats(times, "SCALAR", minmax=True)
            if path == "rotation":
                out = self.floats([_mirror_q(q) for q in values], "VEC4")
            else:
                out = self.floats([_mirror_t(t) for t in values], "VEC3")
            samplers.append({"input": inp, "output": out, "interpolation": "LINEAR"})
            chans.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
        self.animations.append({"name": name, "samplers": samplers, "channels": chans})

    def bytes(self, roots):
        material = {"name": self.name, "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0,
                                                                "roughnessFactor": 1}}
        doc = {"asset": {"version": "2.0", "generator": "Cinder Front tools/modelgen.py"},
               "scene": 0, "scenes": [{"name": self.name, "nodes": roots}], "nodes": self.nodes,
               "meshes": self.meshes, "materials": [material], "accessors": self.accessors,
               "bufferViews": self.views, "buffers": [{"byteLength": len(self.bin)}]}
        if self.textured:
            material["pbrMetallicRoughness"]["baseColorTexture"] = {"index": 0}
            doc["textures"] = [{"source": 0, "sampler": 0}]
            doc["images"] = self.images
            doc["samplers"] = [{"magFilter": 9729, "minFilter": 9987, "wrapS": 33071, "wrapT": 33071}]
        if self.skins:
            doc["skins"] = self.skins
        if self.animations:
            doc["animations"] = self.animations
        js = json.dumps(doc, separators=(",", ":"), sort_keys=True).encode()
        while len(js) % 4:
            js += b" "
        binary = bytes(self.bin)
        while len(binary) % 4:
            binary += b"\x00"
        total = 12 + 8 + len(js) + 8 + len(binary)
        return (struct.pack("<III", 0x46546C67, 2, total) + struct.pack("<II", len(js), 0x4E4F534A) + js +
                struct.pack("<II", len(binary), 0x004E4942) + binary)


def _welded(m):
    out = Mesh()
    seen = {}
    remap = []
    for i in range(len(m.pos)):
        key = (tuple(round(x, 5) for x in m.pos[i]), tuple(round(x, 4) for x in m.nrm[i]),
               tuple(round(x, 4) for x in m.col[i]), tuple(round(x, 4) for x in m.uv[i]), m.joint[i])
        k = seen.get(key)
        if k is None:
            k = seen[key] = out.vert(m.pos[i], m.nrm[i], m.col[i], m.uv[i], m.joint[i])
        remap.append(k)
    out.idx = [remap[i] for i in m.idx]
    return out


def _f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def _mirror_t(t):
    return (-t[0], t[1], t[2])


def _mirror_q(q):
    return (q[0], -q[1], -q[2], q[3])


def _mirror_m(m):
    """A column-major 4x4 matrix seen through the x mirror (M A M)."""
    s = (-1, 1, 1, 1)
    return [m[c * 4 + r] * s[r] * s[c] for c in range(4) for r in range(4)]


def translate_m(t):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1]


# ---------------------------------------------------------------------------------------------- the soldier

# Joints: name, parent, place in the bind pose (standing, arms down, facing +z; feet at y = 0).
JOINTS = [
    ("Hips", None, (0.0, 0.98, 0.0)),
    ("Spine", "Hips", (0.0, 1.10, 0.0)),
    ("Chest", "Spine", (0.0, 1.30, 0.0)),
    ("Head", "Chest", (0.0, 1.53, 0.0)),
    ("UpperArm.L", "Chest", (-0.21, 1.45, 0.0)),
    ("ForeArm.L", "UpperArm.L", (-0.235, 1.17, 0.0)),
    ("Hand.L", "ForeArm.L", (-0.25, 0.93, 0.0)),
    ("UpperArm.R", "Chest", (0.21, 1.45, 0.0)),
    ("ForeArm.R", "UpperArm.R", (0.235, 1.17, 0.0)),
    ("Hand.R", "ForeArm.R", (0.25, 0.93, 0.0)),
    ("Thigh.L", "Hips", (-0.1, 0.94, 0.0)),
    ("Shin.L", "Thigh.L", (-0.1, 0.52, 0.0)),
    ("Foot.L", "Shin.L", (-0.1, 0.09, 0.0)),
    ("Thigh.R", "Hips", (0.1, 0.94, 0.0)),
    ("Shin.R", "Thigh.R", (0.1, 0.52, 0.0)),
    ("Foot.R", "Shin.R", (0.1, 0.09, 0.0)),
    ("Gun", "Chest", (0.12, 1.22, 0.3)),
]
J = {name: i for i, (name, _, _) in enumerate(JOINTS)}
BIND = {name: p for name, _, p in JOINTS}
PARENT = {name: parent for name, parent, _ in JOINTS}


def rest_offset(name):
    parent = PARENT[name]
    return v_sub(BIND[name], BIND[parent]) if parent else BIND[name]


# What a soldier's kit is: colours (hex), headgear and the weapon he carries.
KITS = {
    "enemy": dict(uniform="#5b6b3a", camo=[(86, 98, 56), (58, 66, 38), (110, 100, 70), (40, 42, 30)],
                  vest="#3d4529", helmet="#4b5732", head="helmet", boots="#231f1a", gloves="#2b2a26",
                  skin="#c9a27e", gun="rifle", pack=True, band=None),
    "ally": dict(uniform="#3a5b7a", camo=[(62, 88, 116), (40, 58, 80), (96, 112, 128), (30, 36, 46)],
                 vest="#2b3b4c", helmet="#34506a", head="helmet", boots="#1d1d20", gloves="#222428",
                 skin="#d1a987", gun="rifle", pack=True, band="#d8c040"),
    "captain": dict(uniform="#4f5a36", camo=[(80, 90, 54), (56, 62, 40), (98, 92, 66), (44, 40, 30)],
                    vest="#2f3524", helmet="#8a1c1c", head="beret", boots="#1a1814", gloves="#2b2a26",
                    skin="#c59a74", gun="rifle", pack=False, band="#d4b040"),
    "general": dict(uniform="#3f4436", camo=[(64, 70, 56), (58, 62, 50), (70, 74, 60), (52, 56, 46)],
                    vest="#2c2f26", helmet="#2c2f26", head="cap", boots="#121110", gloves="#6b5a40",
                    skin="#c09478", gun="pistol", pack=False, band="#d4b040"),
}


def soldier_mesh(kit):
    m = Mesh()
    c = {k: hexcol(v) for k, v in kit.items() if isinstance(v, str) and v.startswith("#")}
    cloth = (1.0, 1.0, 1.0, 1.0)  # the camouflage texture gives the uniform its colour
    cam = uv_camo
    # Legs: thigh, knee pad, shin, boot.
    for side, sx in (("L", -1), ("R", 1)):
        x = 0.1 * sx
        add_tube(m, (x, 0.96, 0.0), (x, 0.53, 0.01), 0.085, 0.066, cloth, J["Thigh." + side], 6, uvf=cam)
        add_tube(m, (x * 1.05, 0.8, 0.0), (x * 1.05, 0.7, 0.0), 0.09, 0.088, cloth, J["Thigh." + side], 6, uvf=cam)
        add_box(m, (x, 0.53, 0.06), (0.1, 0.09, 0.04), c["vest"], J["Shin." + side], bevel=0.015)
        add_tube(m, (x, 0.53, 0.0), (x, 0.14, -0.005), 0.064, 0.05, cloth, J["Shin." + side], 6, uvf=cam)
        add_tube(m, (x, 0.2, -0.005), (x, 0.1, -0.005), 0.058, 0.058, c["boots"], J["Foot." + side], 6)
        add_box(m, (x, 0.05, 0.04), (0.11, 0.1, 0.27), c["boots"], J["Foot." + side], taper=(0.95, 0.8), bevel=0.03)
    # Hips and belt.
    add_box(m, (0, 0.96, 0), (0.34, 0.2, 0.22), cloth, J["Hips"], uvf=cam, bevel=0.05)
    add_box(m, (0, 1.04, 0), (0.36, 0.06, 0.24), c["vest"], J["Hips"], bevel=0.05)
    add_box(m, (0.0, 1.04, 0.125), (0.06, 0.05, 0.02), (0.55, 0.5, 0.35, 1), J["Hips"])
    # Torso: belly on the spine, chest on the chest joint, then the vest, pouches and collar.
    add_box(m, (0, 1.15, 0), (0.32, 0.16, 0.2), cloth, J["Spine"], uvf=cam, bevel=0.05)
    add_box(m, (0, 1.35, 0), (0.36, 0.26, 0.22), cloth, J["Chest"], uvf=cam, taper=(1.12, 1.0), bevel=0.06, skip=("-y",))
    if kit["head"] == "cap":  # the general's tunic: buttons, a belt across, medals
        add_box(m, (0, 1.33, 0.005), (0.37, 0.22, 0.225), c["vest"], J["Chest"], taper=(1.1, 1.0), bevel=0.06)
        for k in range(3):
            add_box(m, (0.0, 1.24 + k * 0.07, 0.118), (0.02, 0.02, 0.01), hexcol(kit["band"]), J["Chest"])
        for k, mc in enumerate(("#b02020", "#2050b0", "#d4b040", "#208040")):
            add_box(m, (-0.12 + k * 0.028, 1.42, 0.118), (0.022, 0.035, 0.012), hexcol(mc), J["Chest"])
        add_box(m, (0, 1.2, 0), (0.34, 0.045, 0.235), (0.28, 0.2, 0.12, 1), J["Spine"])
    else:
        add_box(m, (0, 1.3, 0.01), (0.38, 0.3, 0.25), c["vest"], J["Chest"], taper=(1.06, 1.0), bevel=0.05)
        for k in (-1, 0, 1):
            add_box(m, (k * 0.1, 1.22, 0.135), (0.085, 0.1, 0.05), shade(c["vest"], 0.8), J["Chest"], bevel=0.012)
        add_box(m, (0.09, 1.38, 0.13), (0.07, 0.07, 0.04), shade(c["vest"], 1.2), J["Chest"], bevel=0.01)
    if kit["pack"]:
        add_box(m, (0, 1.3, -0.17), (0.3, 0.34, 0.14), shade(c["vest"], 0.9), J["Chest"], bevel=0.04)
        add_box(m, (0, 1.5, -0.16), (0.28, 0.06, 0.12), shade(c["vest"], 0.75), J["Chest"], bevel=0.02)
    if kit["band"] and kit["head"] != "cap":  # rank or unit on the shoulders
        for sx in (-1, 1):
            add_box(m, (0.17 * sx, 1.49, 0), (0.08, 0.02, 0.1), hexcol(kit["band"]), J["Chest"])
    # Neck and head.
    add_tube(m, (0, 1.46, 0), (0, 1.58, 0.005), 0.055, 0.05, c["skin"], J["Head"], 6)
    add_ball(m, (0, 1.66, 0.01), (0.1, 0.122, 0.112), c["skin"], J["Head"], stacks=5, slices=8)
    add_box(m, (0, 1.645, 0.12), (0.03, 0.05, 0.04), shade(c["skin"], 0.92), J["Head"], taper=(0.7, 0.5))
    for sx in (-1, 1):
        add_box(m, (0.038 * sx, 1.675, 0.106), (0.03, 0.014, 0.01), (0.1, 0.08, 0.06, 1), J["Head"])
        add_box(m, (0.102 * sx, 1.66, 0.0), (0.02, 0.05, 0.035), shade(c["skin"], 0.9), J["Head"])
    add_box(m, (0, 1.6, 0.1), (0.07, 0.012, 0.01), shade(c["skin"], 0.7), J["Head"])
    if kit["head"] == "helmet":
        hc = c["helmet"]
        add_ball(m, (0, 1.69, 0.0), (0.138, 0.125, 0.15), hc, J["Head"], stacks=6, slices=12, top=0.5)
        add_tube(m, (0, 1.695, 0.0), (0, 1.685, 0.0), 0.15, 0.162, shade(hc, 0.85), J["Head"], 12, smooth=False, squash=1.08)
        add_tube(m, (0, 1.64, 0.0), (0, 1.695, 0.0), 0.14, 0.14, hc, J["Head"], 12, caps=False, squash=1.06)
        add_box(m, (0, 1.72, 0.14), (0.13, 0.035, 0.02), (0.12, 0.12, 0.12, 1), J["Head"])  # goggles band
        if kit["band"]:
            add_tube(m, (0, 1.7, 0.0), (0, 1.725, 0.0), 0.142, 0.136, hexcol(kit["band"]), J["Head"], 12, caps=False, squash=1.06)
    elif kit["head"] == "beret":
        add_ball(m, (0.02, 1.745, -0.005), (0.125, 0.05, 0.13), c["helmet"], J["Head"], stacks=4, slices=10, rot=q_axis((0, 0, 1), -12))
        add_box(m, (-0.06, 1.74, 0.1), (0.03, 0.03, 0.01), hexcol(kit["band"]), J["Head"])
    else:  # the general's peaked cap
        add_tube(m, (0, 1.7, 0), (0, 1.78, 0), 0.115, 0.145, c["helmet"], J["Head"], 12, squash=1.05)
        add_tube(m, (0, 1.71, 0), (0, 1.735, 0), 0.118, 0.12, hexcol(kit["band"]), J["Head"], 12, caps=False, squash=1.05)
        add_box(m, (0, 1.71, 0.125), (0.2, 0.015, 0.1), (0.08, 0.08, 0.08, 1), J["Head"], taper=(0.9, 0.8))
        add_box(m, (0, 1.76, 0.14), (0.04, 0.04, 0.01), hexcol(kit["band"]), J["Head"])
    # Arms: sleeves over the upper and fore arm, gloved hands.
    for side, sx in (("L", -1), ("R", 1)):
        s, e, w = BIND["UpperArm." + side], BIND["ForeArm." + side], BIND["Hand." + side]
        add_ball(m, s, (0.075, 0.075, 0.08), cloth, J["UpperArm." + side], stacks=3, slices=6, uvf=cam)
        add_tube(m, s, e, 0.062, 0.052, cloth, J["UpperArm." + side], 6, uvf=cam)
        add_tube(m, e, v_add(w, (0, 0.03, 0)), 0.052, 0.042, cloth, J["ForeArm." + side], 6, uvf=cam)
        add_box(m, v_add(w, (0.0, -0.05, 0.0)), (0.05, 0.1, 0.085), c["gloves"], J["Hand." + side], bevel=0.015)
    # The weapon, on its own joint.
    gun = BIND["Gun"]
    gj = J["Gun"]
    metal, dark, wood = (0.16, 0.16, 0.17, 1), (0.09, 0.09, 0.1, 1), (0.36, 0.24, 0.13, 1)
    if kit["gun"] == "rifle":
        parts = [((0, 0.0, 0.05), (0.05, 0.08, 0.42), metal), ((0, 0.05, 0.05), (0.03, 0.03, 0.12), dark),
                 ((0, -0.02, -0.27), (0.045, 0.11, 0.24), wood), ((0, -0.08, 0.1), (0.035, 0.14, 0.06), dark),
                 ((0, -0.07, -0.08), (0.03, 0.09, 0.04), dark), ((0, -0.005, 0.33), (0.055, 0.06, 0.16), wood)]
        for off, size, col in parts:
            add_box(m, v_add(gun, off), size, col, gj)
        add_tube(m, v_add(gun, (0, 0.015, 0.4)), v_add(gun, (0, 0.015, 0.66)), 0.014, 0.012, dark, gj, 6)
    else:
        add_box(m, v_add(gun, (0, 0.0, 0.05)), (0.035, 0.045, 0.16), dark, gj)
        add_box(m, v_add(gun, (0, -0.05, 0.0)), (0.03, 0.08, 0.04), dark, gj)
    return m


def soldier_far_mesh(kit):
    """The soldier seen from afar: the same kit in a box a limb, a quarter of the corners."""
    m = Mesh()
    c = {k: hexcol(v) for k, v in kit.items() if isinstance(v, str) and v.startswith("#")}
    cloth, cam, no = (1.0, 1.0, 1.0, 1.0), uv_camo, ("-y",)
    for side, sx in (("L", -1), ("R", 1)):
        x = 0.1 * sx
        add_box(m, (x, 0.74, 0), (0.15, 0.42, 0.16), cloth, J["Thigh." + side], uvf=cam, skip=no)
        add_box(m, (x, 0.33, 0), (0.12, 0.4, 0.12), cloth, J["Shin." + side], uvf=cam, skip=no)
        add_box(m, (x, 0.06, 0.04), (0.11, 0.12, 0.26), c["boots"], J["Foot." + side])
        s, e, w = BIND["UpperArm." + side], BIND["ForeArm." + side], BIND["Hand." + side]
        add_box(m, lerp(s, e, 0.5), (0.11, 0.3, 0.11), cloth, J["UpperArm." + side], uvf=cam)
        add_box(m, lerp(e, w, 0.5), (0.09, 0.26, 0.09), cloth, J["ForeArm." + side], uvf=cam)
        add_box(m, v_add(w, (0, -0.05, 0)), (0.05, 0.1, 0.085), c["gloves"], J["Hand." + side])
    add_box(m, (0, 0.98, 0), (0.34, 0.22, 0.22), cloth, J["Hips"], uvf=cam, skip=no)
    add_box(m, (0, 1.15, 0), (0.32, 0.16, 0.2), cloth, J["Spine"], uvf=cam, skip=no)
    add_box(m, (0, 1.33, 0.01), (0.4, 0.32, 0.26), c["vest"], J["Chest"], skip=no)
    if kit["pack"]:
        add_box(m, (0, 1.3, -0.17), (0.3, 0.34, 0.14), shade(c["vest"], 0.9), J["Chest"], skip=no)
    add_box(m, (0, 1.65, 0.01), (0.19, 0.23, 0.21), c["skin"], J["Head"], skip=no)
    hat = {"helmet": ((0, 1.75, 0), (0.28, 0.12, 0.3)), "beret": ((0.02, 1.76, 0), (0.24, 0.06, 0.25)),
           "cap": ((0, 1.76, 0.02), (0.26, 0.08, 0.3))}[kit["head"]]
    add_box(m, hat[0], hat[1], c["helmet"], J["Head"], skip=no)
    gun = BIND["Gun"]
    if kit["gun"] == "rifle":
        add_box(m, v_add(gun, (0, 0, 0.12)), (0.05, 0.09, 0.9), (0.14, 0.14, 0.15, 1), J["Gun"])
    else:
        add_box(m, v_add(gun, (0, 0, 0.05)), (0.035, 0.05, 0.16), (0.09, 0.09, 0.1, 1), J["Gun"])
    return m


def grip_points(kit):
    """Where the hands hold the weapon, in the Gun joint's frame."""
    if kit["gun"] == "rifle":
        return (0.0, -0.09, -0.06), (0.0, -0.04, 0.3)
    return (0.0, -0.06, 0.0), (-0.02, -0.07, 0.01)


def two_bone(shoulder, target, a, b, pole):
    d = v_sub(target, shoulder)
    dist = max(abs(a - b) + 1e-3, min(a + b - 1e-3, v_len(d)))
    dn = v_norm(d)
    cos_a = (a * a + dist * dist - b * b) / (2 * a * dist)
    sin_a = math.sqrt(max(0.0, 1 - cos_a * cos_a))
    p = v_sub(pole, v_mul(dn, v_dot(pole, dn)))
    p = v_norm(p)
    elbow = v_add(shoulder, v_add(v_mul(dn, a * cos_a), v_mul(p, a * sin_a)))
    wrist = v_add(shoulder, v_mul(dn, dist))
    return elbow, wrist


class Pose:
    """Local rotations per joint, the hips' and the gun's places; solves the arms onto the gun."""

    def __init__(self):
        self.rot = {name: Q_ID for name, _, _ in JOINTS}
        self.hips = BIND["Hips"]
        self.gun_t = rest_offset("Gun")

    def globals(self):
        g = {}
        for name, parent, _ in JOINTS:
            t = self.hips if name == "Hips" else (self.gun_t if name == "Gun" else rest_offset(name))
            if parent is None:
                g[name] = (self.rot[name], t)
            else:
                pq, pt = g[parent]
                g[name] = (q_mul(pq, self.rot[name]), v_add(pt, q_rot(pq, t)))
        return g

    def solve_arms(self, kit, free_left=None):
        """Each hand onto its grip point (free_left: a place for the left hand, in the chest's frame)."""
        right, left = grip_points(kit)
        for side, grip, pole in (("R", right, (0.6, -0.8, -0.3)), ("L", left, (-0.7, -0.7, -0.1))):
            g = self.globals()
            cq, ct = g["Chest"]
            gq, gt = g["Gun"]
            if side == "L" and free_left is not None:
                target = v_add(ct, q_rot(cq, free_left))
            else:
                target = v_add(gt, q_rot(gq, grip))
            target = v_add(target, q_rot(gq, (0, 0.05, 0)))  # the wrist lies above the grip
            sh = v_add(ct, q_rot(cq, v_sub(BIND["UpperArm." + side], BIND["Chest"])))
            ua, fa, hd = "UpperArm." + side, "ForeArm." + side, "Hand." + side
            a = v_len(v_sub(BIND[fa], BIND[ua]))
            b = v_len(v_sub(BIND[hd], BIND[fa]))
            elbow, wrist = two_bone(sh, target, a, b, q_rot(cq, pole))
            up_g = q_mul(q_from_to(q_rot(cq, v_sub(BIND[fa], BIND[ua])), v_sub(elbow, sh)), cq)
            self.rot[ua] = q_norm(q_mul(q_inv(cq), up_g))
            fore_bind_g = q_rot(up_g, v_sub(BIND[hd], BIND[fa]))
            fore_g = q_mul(q_from_to(fore_bind_g, v_sub(wrist, elbow)), up_g)
            self.rot[fa] = q_norm(q_mul(q_inv(up_g), fore_g))
            hand_g = gq if not (side == "L" and free_left is not None) else fore_g
            self.rot[hd] = q_norm(q_mul(q_inv(fore_g), q_mul(hand_g, q_axis((1, 0, 0), -80))))


def stance(p, kit, lean=0.0, twist=0.0, aim=0.0, gun_kick=0.0, breath=0.0):
    """The upper body holding the weapon: low ready (aim 0) to the shoulder (aim 1)."""
    p.rot["Spine"] = q_euler(x=lean * 0.5 + breath, y=twist * 0.5)
    p.rot["Chest"] = q_euler(x=lean * 0.5 - breath * 0.5, y=twist * 0.5)
    pistol = kit["gun"] == "pistol"
    low_t = (0.16, -0.12, 0.28) if not pistol else (0.1, -0.2, 0.3)
    aim_t = (0.1, 0.14, 0.22) if not pistol else (0.05, 0.15, 0.42)
    low_r = q_euler(x=28, y=-28) if not pistol else q_euler(x=60)
    aim_r = q_euler(x=-2, y=-4)
    t = lerp(low_t, aim_t, aim)
    t = v_add(t, (0, gun_kick * 0.02, -gun_kick * 0.05))
    r = q_mul(q_slerp(low_r, aim_r, aim), q_euler(x=-gun_kick * 8))
    p.gun_t = v_add(t, (0, 0, 0))
    p.rot["Gun"] = r
    p.rot["Head"] = q_euler(x=-lean * 0.6 + aim * 8, y=-twist * 0.6 + aim * 6)


def legs(p, phase, stride, knee, lift=0.0):
    """Walking legs: phase 0..1 over a cycle of two steps; stride and knee in degrees."""
    for side, off in (("L", 0.0), ("R", 0.5)):
        a = 2 * math.pi * (phase + off)
        swing = math.sin(a)
        bend = max(0.0, math.cos(a)) * knee + 5
        p.rot["Thigh." + side] = q_euler(x=-swing * stride - lift)
        p.rot["Shin." + side] = q_euler(x=bend + lift * 1.5)
        p.rot["Foot." + side] = q_euler(x=-bend * 0.3 + swing * stride * 0.3)


def soldier_clips(kit):
    """name: (length, loop, [(time, Pose)]); the arms are solved onto the weapon in every key."""
    clips = {}

    def key(t, build, free_left=None):
        p = Pose()
        build(p)
        p.solve_arms(kit, free_left)
        return (t, p)

    def idle(t):
        def b(p):
            br = math.sin(2 * math.pi * t / 2.0) * 1.5
            stance(p, kit, breath=br)
            p.hips = v_add(BIND["Hips"], (0, math.sin(2 * math.pi * t / 2.0) * 0.004, 0))
            legs(p, 0.0, 0, 0)
            p.rot["Thigh.L"], p.rot["Thigh.R"] = q_euler(x=-2, z=-3), q_euler(x=2, z=3)
            p.rot["Shin.L"] = p.rot["Shin.R"] = q_euler(x=4)
            p.rot["Foot.L"] = p.rot["Foot.R"] = q_euler(x=-2)
        return key(t, b)
    clips["idle"] = (2.0, True, [idle(t * 0.5) for t in range(5)])

    def gait(t, length, stride, knee, lean, bob):
        def b(p):
            ph = t / length
            stance(p, kit, lean=lean, twist=math.sin(2 * math.pi * ph) * 4)
            p.hips = v_add(BIND["Hips"], (0, -bob + abs(math.cos(2 * math.pi * ph)) * bob, 0))
            legs(p, ph, stride, knee)
            p.rot["Hips"] = q_euler(y=math.sin(2 * math.pi * ph) * -5, x=lean * 0.2)
        return key(t, b)
    clips["walk"] = (1.0, True, [gait(k / 8, 1.0, 24, 38, 6, 0.03) for k in range(9)])
    clips["run"] = (0.66, True, [gait(0.66 * k / 8, 0.66, 40, 70, 16, 0.06) for k in range(9)])

    def aim(t):
        def b(p):
            stance(p, kit, aim=1.0, twist=-6, breath=math.sin(2 * math.pi * t) * 0.6)
            p.rot["Thigh.L"], p.rot["Thigh.R"] = q_euler(x=-12, z=-4), q_euler(x=8, z=4)
            p.rot["Shin.L"], p.rot["Shin.R"] = q_euler(x=14), q_euler(x=8)
        return key(t, b)
    clips["aim"] = (1.0, True, [aim(k / 2) for k in range(3)])

    def fire(t, kick):
        def b(p):
            stance(p, kit, aim=1.0, twist=-6, gun_kick=kick, lean=-kick * 3)
        return key(t, b)
    clips["fire"] = (0.2, False, [fire(0, 0), fire(0.04, 1), fire(0.1, 0.4), fire(0.2, 0)])

    def reload(t, tilt, hand):
        def b(p):
            stance(p, kit, aim=0.25, lean=4)
            p.rot["Gun"] = q_mul(p.rot["Gun"], q_euler(z=-tilt, x=-tilt * 0.4))
        free = None
        if hand > 0:
            free = lerp((-0.02, -0.16, 0.3), (-0.2, -0.3, 0.1), hand)  # down to the pouches and back
        return key(t, b, free)
    clips["reload"] = (2.0, False, [reload(0, 0, 0), reload(0.3, 30, 0.0), reload(0.6, 35, 1.0),
                                    reload(1.1, 35, 1.0), reload(1.5, 30, 0.0), reload(2.0, 0, 0)])

    def hit(t, k):
        def b(p):
            stance(p, kit, lean=-14 * k, twist=10 * k)
            p.rot["Head"] = q_euler(x=-20 * k, y=12 * k)
            p.hips = v_add(BIND["Hips"], (0, -0.03 * k, -0.04 * k))
            p.rot["Shin.L"] = p.rot["Shin.R"] = q_euler(x=12 * k)
        return key(t, b)
    clips["hit"] = (0.45, False, [hit(0, 0), hit(0.08, 1), hit(0.25, 0.5), hit(0.45, 0)])

    def die(t, k, sprawl):
        def b(p):
            stance(p, kit, lean=-20 * k)
            p.rot["Hips"] = q_euler(x=-86 * k, z=6 * k)
            p.hips = v_add(BIND["Hips"], (0.0, -0.83 * k, -0.45 * k))
            p.rot["Thigh.L"] = q_euler(x=80 * k - 70 * sprawl, z=-10 * sprawl)
            p.rot["Thigh.R"] = q_euler(x=70 * k - 50 * sprawl, z=12 * sprawl)
            p.rot["Shin.L"] = q_euler(x=-10 * k + 60 * (k - sprawl))
            p.rot["Shin.R"] = q_euler(x=20 * k + 40 * (k - sprawl))
            p.rot["Head"] = q_euler(x=10 * k, y=30 * sprawl)
            p.gun_t = v_add(p.gun_t, (0.25 * sprawl, -0.1 * sprawl, 0.15 * sprawl))
        p_key = key(t, b)
        if sprawl > 0:  # the arms thrown out, the weapon dropped beside him
            p = p_key[1]
            p.rot["UpperArm.L"] = q_euler(z=-70 * sprawl, x=-20)
            p.rot["ForeArm.L"] = q_euler(x=-30 * sprawl)
            p.rot["UpperArm.R"] = q_euler(z=60 * sprawl, x=-30)
            p.rot["ForeArm.R"] = q_euler(x=-20 * sprawl)
            p.rot["Gun"] = q_mul(p.rot["Gun"], q_euler(z=80 * sprawl))
        return p_key
    clips["die"] = (1.2, False, [die(0, 0, 0), die(0.25, 0.25, 0), die(0.55, 0.6, 0.3), die(0.85, 0.95, 0.8),
                                 die(1.0, 1.02, 1.0), die(1.2, 1.0, 1.0)])
    return clips


def soldier_glb(variant, kit):
    g = Glb("soldier_" + variant)
    g.texture(texture_png("soldier_" + variant, kit["camo"]))
    mesh = g.mesh(soldier_mesh(kit), "Soldier", skinned=True)
    root = g.node("Soldier")
    nodes = {}
    for name, parent, _ in JOINTS:
        nodes[name] = g.node(name, nodes[parent] if parent else root, rest_offset(name))
    joints = [nodes[name] for name, _, _ in JOINTS]
    skin = g.skin(joints, [translate_m(v_mul(BIND[name], -1)) for name, _, _ in JOINTS], "Skeleton")
    g.node("Body", root, mesh=mesh, skin=skin)
    g.node("Far", root, mesh=g.mesh(soldier_far_mesh(kit), "SoldierFar", skinned=True), skin=skin)
    for clip, (length, loop, keys) in soldier_clips(kit).items():
        times = [t for t, _ in keys]
        chans = []
        for name, _, _ in JOINTS:
            chans.append((nodes[name], "rotation", times, [p.rot[name] for _, p in keys]))
        chans.append((nodes["Hips"], "translation", times, [p.hips for _, p in keys]))
        chans.append((nodes["Gun"], "translation", times, [p.gun_t for _, p in keys]))
        g.animation(clip, chans)
    return g.bytes([root])


# ---------------------------------------------------------------------------------------------- node models

class Part:
    """A node of a rigid model: its place (engine frame, relative to its parent) and its own shapes."""

    def __init__(self, name, parent=None, t=(0, 0, 0), r=Q_ID):
        self.name, self.parent, self.t, self.r = name, parent, t, r
        self.mesh = Mesh()


def rigid_glb(name, parts, clips=None, texture=None):
    """parts: Part list, parents first, shapes in each part's own frame; clips: name -> [(part name,
    "rotation" | "translation", times, values)]."""
    g = Glb(name)
    if texture:
        g.texture(texture)
    index = {}
    roots = []
    for p in parts:
        mesh = g.mesh(p.mesh, p.name) if p.mesh.idx else None
        index[p.name] = g.node(p.name, index[p.parent] if p.parent else None, p.t, p.r, mesh=mesh)
        if p.parent is None:
            roots.append(index[p.name])
    for clip, chans in (clips or {}).items():
        g.animation(clip, [(index[n], path, times, values) for n, path, times, values in chans])
    return g.bytes(roots)


def uv_grain(p, n):
    return uv_plain(p, n)


def uv_pattern(scale=1.0):
    """The texture's left half (the pattern), laid by position along the face's plane."""
    def f(p, n):
        ax = [abs(n[0]), abs(n[1]), abs(n[2])]
        if ax[0] >= ax[1] and ax[0] >= ax[2]:
            s, t = p[2], p[1]
        elif ax[1] >= ax[2]:
            s, t = p[0], p[2]
        else:
            s, t = p[0], p[1]
        return (0.02 + 0.46 * ((s * scale) % 1.0), 0.02 + 0.96 * ((t * scale * 0.5) % 1.0))
    return f


WEAPON_TABLE = json.loads((ROOT / "tools" / "tables.json").read_text())["weapons"]
RELOAD = {w["entity"]: w["reloadTime"] for w in WEAPON_TABLE}
RELOAD.update({"Pistol": 1.2})

SLEEVE = [(70, 82, 48), (50, 58, 34), (92, 86, 60), (38, 40, 28)]
METAL, DARK, WOOD, GLOVE = (0.34, 0.34, 0.36, 1), (0.2, 0.2, 0.22, 1), (0.5, 0.33, 0.18, 1), (0.24, 0.22, 0.19, 1)
OLIVE, TAN = (0.3, 0.33, 0.2, 1), (0.55, 0.47, 0.32, 1)


def arm(mesh, elbow, wrist, glove_at, glove_size=(0.07, 0.085, 0.1)):
    """A sleeve from the elbow (out of view) to the wrist and a gloved hand."""
    add_tube(mesh, elbow, wrist, 0.055, 0.045, (1, 1, 1, 1), 0, 8, uvf=uv_camo)
    add_tube(mesh, v_sub(wrist, v_mul(v_norm(v_sub(wrist, elbow)), 0.03)), wrist, 0.05, 0.05, shade(OLIVE, 0.7), 0, 8)
    add_box(mesh, glove_at, glove_size, GLOVE, 0, bevel=0.02)


def fp_weapon(name, kind):
    """A weapon in the player's hands, in the view's frame (the eye at the origin, looking along +z)."""
    hip = (0.19, -0.23, 0.42)
    parts = {n: Part(n) for n in ("Weapon", "Body", "Mag", "Slide", "Barrels", "ArmL", "ArmR", "Muzzle", "Sights")}
    w = parts["Weapon"]
    w.t = hip
    for n in ("Body", "Mag", "Slide", "Barrels", "ArmL", "ArmR", "Muzzle", "Sights"):
        parts[n].parent = "Weapon"
    body, mag, slide, barrels = parts["Body"].mesh, parts["Mag"].mesh, parts["Slide"].mesh, parts["Barrels"].mesh
    grip_l = (0.0, -0.03, 0.26)   # where the left hand holds
    muzzle = (0.0, 0.03, 0.7)
    sights = (0.0, 0.085, -0.02)
    fire_len, kick = 0.14, 1.0
    if kind in ("rifle", "carbine", "assault"):
        barrel_end = {"rifle": 0.72, "carbine": 0.58, "assault": 0.68}[kind]
        furniture = WOOD if kind == "assault" else DARK
        add_box(body, (0, 0.03, 0.1), (0.055, 0.075, 0.32), METAL)                       # receiver
        add_box(body, (0, 0.028, 0.36), (0.06, 0.065, 0.22), furniture, bevel=0.015)    # handguard
        add_tube(body, (0, 0.035, 0.46), (0, 0.035, barrel_end), 0.011, 0.011, DARK, 0, 6)
        add_tube(body, (0, 0.035, barrel_end - 0.05), (0, 0.035, barrel_end), 0.018, 0.016, DARK, 0, 6)
        add_box(body, (0, 0.08, barrel_end - 0.2), (0.012, 0.05, 0.012), DARK)          # front sight
        add_box(body, (0, 0.085, 0.0), (0.03, 0.035, 0.06), DARK)                        # rear sight
        add_box(body, (0, -0.05, 0.0), (0.035, 0.11, 0.05), furniture, rot=q_euler(x=-15), bevel=0.01)  # grip
        add_box(body, (0, 0.0, -0.22), (0.045, 0.1 if kind != "carbine" else 0.05, 0.26), furniture, taper=(1, 1), bevel=0.012)
        if kind == "carbine":
            add_box(body, (0, -0.04, -0.3), (0.04, 0.08, 0.03), furniture)
        add_box(body, (0, 0.02, -0.04), (0.06, 0.02, 0.08), shade(METAL, 1.2))           # ejection port cover
        if kind == "assault":
            add_tube(body, (0, 0.07, 0.2), (0, 0.07, 0.5), 0.012, 0.012, METAL, 0, 6)     # gas tube
            for k, (z, y) in enumerate(((0.16, -0.05), (0.19, -0.14), (0.24, -0.22))):
                add_box(mag, (0, y, z), (0.03, 0.1, 0.055), (0.35, 0.2, 0.1, 1), rot=q_euler(x=15 + k * 12))
        else:
            add_box(mag, (0, -0.07, 0.16), (0.028, 0.14, 0.06), DARK, rot=q_euler(x=8))
        add_box(slide, (0.032, 0.04, 0.06), (0.012, 0.015, 0.03), shade(METAL, 1.3))    # charging handle
        muzzle = (0, 0.035, barrel_end + 0.01)
        sights = (0, 0.1, 0.0)
    elif kind == "shotgun":
        add_box(body, (0, 0.03, 0.1), (0.055, 0.075, 0.26), METAL)
        add_tube(body, (0, 0.045, 0.2), (0, 0.045, 0.76), 0.016, 0.016, DARK, 0, 8)
        add_tube(body, (0, 0.005, 0.2), (0, 0.005, 0.68), 0.014, 0.014, DARK, 0, 8)     # magazine tube
        add_box(slide, (0, 0.005, 0.36), (0.05, 0.05, 0.16), WOOD, bevel=0.015)          # the pump
        add_box(body, (0, -0.05, 0.0), (0.035, 0.11, 0.05), WOOD, rot=q_euler(x=-15))
        add_box(body, (0, 0.0, -0.22), (0.045, 0.1, 0.28), WOOD, bevel=0.012)
        add_box(body, (0, 0.08, 0.7), (0.01, 0.015, 0.01), (0.8, 0.7, 0.3, 1))
        for k in range(3):
            add_box(mag, (0.033, 0.01, 0.02 + k * 0.028), (0.01, 0.022, 0.022), (0.7, 0.15, 0.1, 1))  # shells on the side
        grip_l = (0.0, -0.02, 0.36)
        muzzle = (0, 0.045, 0.77)
        sights = (0, 0.07, 0.0)
        fire_len, kick = 0.55, 1.8
    elif kind == "machinegun":
        add_box(body, (0, 0.03, 0.08), (0.07, 0.09, 0.36), METAL)
        add_box(body, (0, 0.035, 0.36), (0.07, 0.06, 0.2), DARK, bevel=0.015)
        add_tube(body, (0, 0.04, 0.44), (0, 0.04, 0.8), 0.016, 0.016, DARK, 0, 8)
        add_tube(body, (0, 0.04, 0.74), (0, 0.04, 0.82), 0.022, 0.022, DARK, 0, 8)
        add_box(body, (0, 0.11, 0.12), (0.02, 0.04, 0.12), DARK)                         # carry handle
        add_box(body, (0, -0.05, 0.0), (0.035, 0.11, 0.05), DARK, rot=q_euler(x=-15))
        add_box(body, (0, 0.0, -0.24), (0.05, 0.11, 0.26), DARK, bevel=0.012)
        add_box(body, (0.02, -0.02, 0.64), (0.01, 0.01, 0.22), METAL)                    # folded bipod
        add_box(body, (-0.02, -0.02, 0.64), (0.01, 0.01, 0.22), METAL)
        add_box(mag, (-0.06, -0.08, 0.12), (0.08, 0.12, 0.14), OLIVE, bevel=0.02)        # the ammunition box
        add_box(slide, (0.042, 0.04, 0.2), (0.012, 0.02, 0.04), shade(METAL, 1.3))
        muzzle = (0, 0.04, 0.83)
        sights = (0, 0.1, 0.0)
        grip_l = (0.0, -0.02, 0.34)
        fire_len, kick = 0.1, 0.8
    elif kind == "sniper":
        add_box(body, (0, 0.03, 0.08), (0.05, 0.07, 0.3), METAL)
        add_tube(body, (0, 0.035, 0.22), (0, 0.035, 0.86), 0.013, 0.011, DARK, 0, 6)
        add_tube(body, (0, 0.035, 0.8), (0, 0.035, 0.9), 0.02, 0.02, DARK, 0, 6)
        add_tube(body, (0, 0.11, -0.08), (0, 0.11, 0.24), 0.022, 0.022, DARK, 0, 10)    # scope
        add_tube(body, (0, 0.11, 0.2), (0, 0.11, 0.3), 0.022, 0.03, DARK, 0, 10)
        add_tube(body, (0, 0.11, -0.14), (0, 0.11, -0.08), 0.027, 0.022, DARK, 0, 10)
        add_box(body, (0, 0.07, 0.08), (0.02, 0.03, 0.04), DARK)
        add_box(body, (0, 0.015, 0.3), (0.06, 0.06, 0.34), OLIVE, bevel=0.015)          # stock fore-end
        add_box(body, (0, -0.04, -0.02), (0.04, 0.12, 0.06), OLIVE, rot=q_euler(x=-18))
        add_box(body, (0, 0.0, -0.24), (0.05, 0.12, 0.3), OLIVE, bevel=0.015)
        add_box(mag, (0, -0.05, 0.12), (0.03, 0.06, 0.07), DARK)
        add_tube(slide, (0.03, 0.04, 0.0), (0.08, 0.0, 0.0), 0.006, 0.006, METAL, 0, 6)  # bolt handle
        add_ball(slide, (0.085, -0.003, 0.0), (0.012, 0.012, 0.012), METAL, 0, 4, 6)
        muzzle = (0, 0.035, 0.91)
        sights = (0, 0.11, -0.14)
        grip_l = (0.0, -0.02, 0.32)
        fire_len, kick = 1.0, 2.0
    elif kind == "rocket":
        add_tube(body, (0, 0.05, -0.45), (0, 0.05, 0.5), 0.045, 0.045, OLIVE, 0, 12)
        add_tube(body, (0, 0.05, -0.55), (0, 0.05, -0.45), 0.06, 0.045, DARK, 0, 12)
        add_box(body, (0, -0.04, 0.0), (0.035, 0.11, 0.05), DARK, rot=q_euler(x=-15))
        add_box(body, (0, -0.04, 0.2), (0.035, 0.1, 0.04), DARK, rot=q_euler(x=-15))
        add_box(body, (-0.06, 0.1, 0.05), (0.04, 0.05, 0.1), DARK)                       # optic
        add_tube(mag, (0, 0.05, 0.5), (0, 0.05, 0.62), 0.035, 0.06, OLIVE, 0, 10)       # the warhead
        add_cone(mag, (0, 0.05, 0.62), (0, 0.05, 0.82), 0.06, shade(OLIVE, 0.8), 0, 10)
        muzzle = (0, 0.05, 0.62)
        sights = (-0.06, 0.13, 0.0)
        grip_l = (0.0, -0.03, 0.2)
        fire_len, kick = 0.5, 3.0
    elif kind == "minigun":
        add_tube(body, (0, 0.0, -0.1), (0, 0.0, 0.22), 0.07, 0.07, DARK, 0, 10)          # motor housing
        add_box(body, (0, 0.1, 0.05), (0.03, 0.06, 0.2), METAL)                          # handle
        add_box(body, (0, -0.08, -0.02), (0.035, 0.11, 0.05), DARK, rot=q_euler(x=-15))
        add_box(mag, (-0.14, -0.1, 0.0), (0.12, 0.14, 0.16), OLIVE, bevel=0.02)
        for k in range(6):
            a = 2 * math.pi * k / 6
            off = (math.cos(a) * 0.035, math.sin(a) * 0.035, 0)
            add_tube(barrels, v_add(off, (0, 0, 0.2)), v_add(off, (0, 0, 0.8)), 0.011, 0.011, DARK, 0, 6)
        add_tube(barrels, (0, 0, 0.5), (0, 0, 0.54), 0.055, 0.055, METAL, 0, 10)
        add_tube(barrels, (0, 0, 0.74), (0, 0, 0.78), 0.055, 0.055, METAL, 0, 10)
        parts["Barrels"].t = (0, 0.0, 0.0)
        muzzle = (0, 0.0, 0.81)
        sights = (0, 0.14, 0.0)
        grip_l = (0.0, 0.1, 0.05)
        fire_len, kick = 0.06, 0.4
    elif kind == "pistol":
        add_box(slide, (0, 0.045, 0.06), (0.034, 0.04, 0.19), DARK, bevel=0.008)
        add_box(body, (0, 0.012, 0.05), (0.032, 0.03, 0.16), METAL)
        add_box(body, (0, -0.05, -0.01), (0.032, 0.11, 0.05), DARK, rot=q_euler(x=-12), bevel=0.01)
        add_box(body, (0, -0.02, 0.06), (0.01, 0.03, 0.04), DARK)                        # trigger guard
        add_box(body, (0, 0.072, 0.14), (0.006, 0.012, 0.01), (0.9, 0.9, 0.9, 1))
        add_box(mag, (0, -0.1, -0.02), (0.026, 0.02, 0.04), METAL, rot=q_euler(x=-12))
        hip = (0.13, -0.17, 0.34)
        w.t = hip
        muzzle = (0, 0.045, 0.16)
        sights = (0, 0.07, -0.02)
        grip_l = (-0.02, -0.07, 0.0)
        fire_len, kick = 0.18, 1.6
    elif kind in ("grenade", "stun", "bomb", "hands"):
        hip = (0.18, -0.22, 0.4)
        w.t = hip
        if kind == "grenade":
            add_ball(mag, (0, 0.03, 0.02), (0.04, 0.05, 0.04), (0.24, 0.29, 0.17, 1), 0, 6, 8, smooth=False)
            add_tube(mag, (0, 0.07, 0.02), (0, 0.09, 0.02), 0.014, 0.014, METAL, 0, 6)
            add_box(mag, (0.0, 0.07, -0.02), (0.012, 0.05, 0.012), METAL, rot=q_euler(x=-20))
            add_tube(mag, (0.015, 0.09, 0.02), (0.035, 0.09, 0.02), 0.01, 0.01, (0.8, 0.75, 0.3, 1), 0, 6)
        elif kind == "stun":
            add_tube(mag, (0, -0.02, 0.02), (0, 0.08, 0.02), 0.03, 0.03, (0.5, 0.52, 0.55, 1), 0, 10)
            add_tube(mag, (0, 0.08, 0.02), (0, 0.1, 0.02), 0.012, 0.012, METAL, 0, 6)
        elif kind == "bomb":
            add_box(mag, (0, 0.02, 0.04), (0.16, 0.09, 0.11), (0.45, 0.42, 0.32, 1), bevel=0.01)
            add_box(mag, (0, 0.07, 0.04), (0.08, 0.012, 0.05), DARK)
            add_box(mag, (0, 0.077, 0.04), (0.05, 0.004, 0.025), (0.9, 0.15, 0.1, 1))
            for k in range(3):
                add_tube(mag, (-0.06 + k * 0.06, 0.07, 0.1), (-0.06 + k * 0.06, 0.07, -0.02), 0.006, 0.006,
                         ((0.8, 0.1, 0.1, 1), (0.1, 0.3, 0.8, 1), (0.9, 0.8, 0.2, 1))[k], 0, 4)
        muzzle = (0, 0.05, 0.1)
        sights = (0, 0.06, -0.06)
        fire_len, kick = 0.6, 0.0
    # The sleeves and gloves: the right hand on the grip, the left on the fore-end (its own node).
    if kind in ("grenade", "stun", "bomb", "hands"):
        arm(parts["ArmR"].mesh, (0.12, -0.25, -0.25), (0.02, -0.05, 0.0), (0.0, -0.02, 0.03), (0.075, 0.08, 0.1))
        if kind in ("bomb", "hands"):
            arm(parts["ArmL"].mesh, (-0.45, -0.3, -0.25), (-0.3, -0.06, 0.0), (-0.28, -0.02, 0.03), (0.075, 0.08, 0.1))
    else:
        arm(parts["ArmR"].mesh, (0.14, -0.26, -0.26), (0.01, -0.08, -0.04), (0.0, -0.05, 0.0))
        parts["ArmL"].t = grip_l
        arm(parts["ArmL"].mesh, (-0.28, -0.22, -0.24), (-0.03, -0.05, -0.02), (0.0, -0.02, 0.0), (0.08, 0.07, 0.1))
    parts["Muzzle"].t = muzzle
    parts["Sights"].t = sights
    order = ["Weapon", "Body", "Mag", "Slide", "Barrels", "ArmL", "ArmR", "Muzzle", "Sights"]
    plist = [parts[n] for n in order]

    clips = {}
    # Idle: a slow sway.
    ts = [0, 1, 2, 3]
    clips["idle"] = [("Weapon", "rotation", ts, [q_euler(x=0, y=0), q_euler(x=0.6, y=0.4), q_euler(x=0, y=0.8), q_euler()]),
                     ("Weapon", "translation", ts, [hip, v_add(hip, (0, -0.003, 0)), v_add(hip, (0.002, 0.002, 0)), hip])]
    # Fire: kicked back and up, the moving part cycling.
    ft = [0, fire_len * 0.2, fire_len * 0.55, fire_len]
    clips["fire"] = [("Weapon", "translation", ft, [hip, v_add(hip, (0, 0.006 * kick, -0.035 * kick)), v_add(hip, (0, 0.002 * kick, -0.01 * kick)), hip]),
                     ("Weapon", "rotation", ft, [Q_ID, q_euler(x=-5 * kick), q_euler(x=-1.5 * kick), Q_ID])]
    if kind == "pistol":
        clips["fire"].append(("Slide", "translation", ft, [(0, 0, 0), (0, 0, -0.05), (0, 0, -0.02), (0, 0, 0)]))
    elif kind == "shotgun":
        pt = [0, 0.1, 0.25, 0.4, fire_len]
        clips["fire"].append(("Slide", "translation", pt, [(0, 0, 0), (0, 0, 0), (0, 0, -0.1), (0, 0, 0), (0, 0, 0)]))
        clips["fire"].append(("ArmL", "translation", pt, [grip_l, grip_l, v_add(grip_l, (0, 0, -0.1)), grip_l, grip_l]))
    elif kind == "sniper":
        bt = [0, 0.25, 0.4, 0.6, 0.75, fire_len]
        clips["fire"].append(("Slide", "rotation", bt, [Q_ID, Q_ID, q_euler(z=60), q_euler(z=60), Q_ID, Q_ID]))
        clips["fire"].append(("Slide", "translation", bt, [(0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, -0.08), (0, 0, 0), (0, 0, 0)]))
    elif kind == "minigun":
        clips["fire"].append(("Barrels", "rotation", [0, fire_len / 2, fire_len], [Q_ID, q_euler(z=30), q_euler(z=60)]))
    elif kind in ("grenade", "stun"):
        tt = [0, 0.2, 0.35, 0.45, fire_len]
        clips["fire"] = [("Weapon", "translation", tt, [hip, v_add(hip, (0.05, 0.1, -0.15)), v_add(hip, (-0.05, 0.05, 0.3)), v_add(hip, (-0.05, -0.2, 0.2)), hip]),
                         ("Weapon", "rotation", tt, [Q_ID, q_euler(x=-40), q_euler(x=30), q_euler(x=40), Q_ID])]
    elif kind in ("rifle", "carbine", "assault", "machinegun"):
        clips["fire"].append(("Slide", "translation", ft, [(0, 0, 0), (0, 0, -0.03), (0, 0, -0.01), (0, 0, 0)]))
    # Reload: tilted, the magazine out and in (the rocket's warhead in from the front), the left hand
    # after it.
    L = RELOAD.get(name, 2.0)
    rt = [0, L * 0.15, L * 0.35, L * 0.6, L * 0.8, L]
    tilt = [Q_ID, q_euler(x=12, z=-25), q_euler(x=15, z=-30), q_euler(x=15, z=-30), q_euler(x=8, z=-20), Q_ID]
    low = [hip, v_add(hip, (0, -0.04, 0)), v_add(hip, (0, -0.06, 0)), v_add(hip, (0, -0.06, 0)), v_add(hip, (0, -0.03, 0)), hip]
    clips["reload"] = [("Weapon", "rotation", rt, tilt), ("Weapon", "translation", rt, low)]
    if kind == "rocket":
        clips["reload"].append(("Mag", "translation", rt, [(0, 0, 0), (0, 0, 0.4), (0, -0.4, 0.4), (0, 0, 0.5), (0, 0, 0.1), (0, 0, 0)]))
    elif kind == "shotgun":
        st = [0] + [L * (0.15 + 0.7 * k / 8) for k in range(8)] + [L]
        clips["reload"].append(("ArmL", "translation", st, [grip_l] + [v_add(grip_l, (0, -0.06 * (k % 2), -0.2 - 0.02 * (k % 2))) for k in range(8)] + [grip_l]))
    elif kind not in ("grenade", "stun", "bomb", "hands"):
        clips["reload"].append(("Mag", "translation", rt, [(0, 0, 0), (0, -0.04, 0), (0, -0.35, 0.02), (0, -0.3, 0.02), (0, -0.01, 0), (0, 0, 0)]))
        clips["reload"].append(("ArmL", "translation", rt, [grip_l, v_add(grip_l, (0, -0.06, -0.1)), v_add(grip_l, (0, -0.3, -0.12)),
                                                            v_add(grip_l, (0, -0.25, -0.1)), v_add(grip_l, (0, -0.06, -0.1)), grip_l]))
    # Switch: up from below the view.
    sw = [0, 0.25, 0.5]
    clips["switch"] = [("Weapon", "translation", sw, [v_add(hip, (0.05, -0.4, -0.1)), v_add(hip, (0.01, -0.05, -0.02)), hip]),
                       ("Weapon", "rotation", sw, [q_euler(x=45, z=-20), q_euler(x=8, z=-4), Q_ID])]
    return rigid_glb("fp_" + name, plist, clips, texture_png("fp_" + name, SLEEVE))


# ---------------------------------------------------------------------------------------------- props

def unit(mesh, size, lift=0.0):
    """A mesh authored in metres at `size` (centred; lift moves it up first) squeezed into the unit box, so
    an entity of that scale shows it at its true size."""
    out = Mesh()
    for p, n, c, uv, j in zip(mesh.pos, mesh.nrm, mesh.col, mesh.uv, mesh.joint):
        out.vert((p[0] / size[0], (p[1] - lift) / size[1], p[2] / size[2]),
                 (n[0] * size[0], n[1] * size[1], n[2] * size[2]), c, uv, j)
    out.idx = list(mesh.idx)
    return out


def still(name, mesh, texture=None, far=None):
    """A model of one mesh; far: its coarse version for a distance (a node named Far)."""
    p = Part(name)
    p.mesh = mesh
    parts = [p]
    if far is not None:
        f = Part("Far")
        f.mesh = far
        parts.append(f)
    return rigid_glb(name, parts, None, texture)


def far_box(size, col=(1, 1, 1, 1), uvf=None, taper=(1.0, 1.0)):
    """A prop's coarse version: one box of its size, in the unit box."""
    m = Mesh()
    add_box(m, (0, 0, 0), size, col, uvf=uvf or uv_pattern(0.5), taper=taper, skip=("-y",))
    return unit(m, size)


WOODS = [(150, 112, 66), (120, 88, 50), (170, 130, 80), (100, 72, 40)]
CONCRETE = [(170, 164, 154), (150, 144, 136), (185, 180, 170), (128, 122, 116)]
CANVAS = [(176, 160, 118), (150, 136, 98), (190, 176, 134), (130, 118, 84)]
FOLIAGE = [(60, 100, 62), (44, 80, 48), (78, 118, 70), (34, 62, 38)]
STONE = [(130, 126, 118), (110, 106, 100), (150, 146, 138), (92, 88, 84)]
STEEL = [(92, 98, 80), (76, 82, 66), (104, 110, 92), (64, 68, 54)]


def crate():
    m = Mesh()
    s = (1.6, 1.3, 1.6)
    wood, frame = (1, 1, 1, 1), (0.78, 0.7, 0.6, 1)
    uvw = uv_pattern(1.2)
    add_box(m, (0, 0, 0), (1.5, 1.2, 1.5), wood, uvf=uvw)
    for sx in (-1, 1):
        for sz in (-1, 1):
            add_box(m, (sx * 0.74, 0, sz * 0.74), (0.12, 1.3, 0.12), frame, uvf=uvw)
        for sy in (-1, 1):
            add_box(m, (sx * 0.74, sy * 0.59, 0), (0.12, 0.12, 1.6), frame, uvf=uvw)
            add_box(m, (0, sy * 0.59, sx * 0.74), (1.6, 0.12, 0.12), frame, uvf=uvw)
    for sx in (-1, 1):  # diagonal braces and a stencil
        add_box(m, (sx * 0.765, 0, 0), (0.04, 0.1, 1.55), frame, rot=q_axis((1, 0, 0), 38), uvf=uvw)
        add_box(m, (0, 0, sx * 0.765), (1.55, 0.1, 0.04), frame, rot=q_axis((0, 0, 1), -38), uvf=uvw)
        add_box(m, (0.3, 0.3, sx * 0.76), (0.35, 0.12, 0.02), (0.15, 0.13, 0.1, 1))
    return still("crate", unit(m, s), texture_png("crate", WOODS, stripes=True), far_box(s, uvf=uvw))


def sandbags():
    m = Mesh()
    s = (2.4, 1.1, 0.8)
    uvc = uv_pattern(1.5)
    r = random.Random("sandbags")
    rows = 4
    for row in range(rows):
        y = -0.55 + 0.14 + row * 0.27
        n = 5 if row % 2 == 0 else 4
        width = 2.4 / 5
        for k in range(n):
            x = -1.2 + width * (k + 0.5 + (0 if row % 2 == 0 else 0.5))
            c = shade((1, 1, 1, 1), 0.9 + 0.2 * r.random())
            add_box(m, (x + r.uniform(-0.02, 0.02), y, 0), (width * 0.98, 0.26, 0.78), c,
                    rot=q_axis((0, 1, 0), r.uniform(-3, 3)), uvf=uvc, taper=(0.88, 0.92), skip=("-y",))
    return still("sandbags", unit(m, s), texture_png("sandbags", CANVAS), far_box(s, uvf=uvc, taper=(0.92, 0.9)))


def barrel():
    m = Mesh()
    s = (0.6, 0.9, 0.6)
    uvs = uv_pattern(1.5)
    add_tube(m, (0, -0.45, 0), (0, 0.45, 0), 0.28, 0.28, (0.25, 0.4, 0.28, 1), 0, 14, uvf=uvs)
    for y in (-0.3, 0.0, 0.3):
        add_tube(m, (0, y - 0.02, 0), (0, y + 0.02, 0), 0.295, 0.295, (0.2, 0.32, 0.22, 1), 0, 14, caps=False)
    add_tube(m, (0.12, 0.45, 0.05), (0.12, 0.47, 0.05), 0.04, 0.04, (0.15, 0.15, 0.15, 1), 0, 8)
    add_box(m, (0, 0.05, 0.285), (0.25, 0.2, 0.02), (0.8, 0.65, 0.1, 1))
    return still("barrel", unit(m, s), texture_png("barrel", STEEL))


def hut():
    m = Mesh()
    s = (6, 4, 6)
    uvw = uv_pattern(0.8)
    wall_h = 2.6
    base = -2.0
    for sz in (-1, 1):  # walls of planks (the texture's stripes)
        add_box(m, (0, base + wall_h / 2, sz * 2.9), (5.8, wall_h, 0.16), (1, 1, 1, 1), uvf=uvw, skip=("-y",))
        add_box(m, (sz * 2.9, base + wall_h / 2, 0), (0.16, wall_h, 5.8), (0.92, 0.92, 0.92, 1), uvf=uvw, skip=("-y",))
    for sx in (-1, 1):
        for sz in (-1, 1):
            add_box(m, (sx * 2.9, base + wall_h / 2, sz * 2.9), (0.3, wall_h, 0.3), (0.6, 0.5, 0.4, 1), uvf=uvw)
    add_box(m, (0.8, base + 1.0, 2.99), (1.0, 2.0, 0.05), (0.25, 0.18, 0.12, 1))           # door
    for sx in (-1, 1):
        add_box(m, (sx * 2.99, base + 1.6, 0.5), (0.05, 0.7, 1.0), (0.08, 0.08, 0.1, 1))  # windows
        add_box(m, (-1.6, base + 1.6, sx * 2.99), (1.0, 0.7, 0.05), (0.08, 0.08, 0.1, 1))
    roof = (0.42, 0.3, 0.2, 1)
    pitch = math.degrees(math.atan2(1.4, 3.2))
    for sx in (-1, 1):
        add_box(m, (sx * 1.6, base + wall_h + 0.7, 0), (3.6, 0.14, 6.4), roof, rot=q_axis((0, 0, 1), -sx * pitch), uvf=uvw)
    for sz in (-1, 1):  # gables
        top = base + wall_h
        add_poly(m, [(-2.9, top, sz * 2.9), (2.9, top, sz * 2.9), (0, top + 1.35, sz * 2.9)], (0, 0, sz),
                 (0.9, 0.9, 0.9, 1), 0, uvw)
    add_tube(m, (1.8, base + wall_h + 0.8, -1.2), (1.8, base + wall_h + 1.8, -1.2), 0.15, 0.15, (0.3, 0.28, 0.26, 1), 0, 6)
    far = Mesh()
    add_box(far, (0, base + wall_h / 2, 0), (5.96, wall_h, 5.96), (1, 1, 1, 1), uvf=uvw, skip=("-y",))
    for sx in (-1, 1):
        add_box(far, (sx * 1.6, base + wall_h + 0.7, 0), (3.6, 0.14, 6.4), roof, rot=q_axis((0, 0, 1), -sx * pitch), uvf=uvw)
        top = base + wall_h
        add_poly(far, [(-2.9, top, sx * 2.9), (2.9, top, sx * 2.9), (0, top + 1.35, sx * 2.9)], (0, 0, sx),
                 (0.9, 0.9, 0.9, 1), 0, uvw)
    return still("hut", unit(m, s), texture_png("hut", WOODS, stripes=True), unit(far, s))


def sz_x(k):
    return 1


def building():
    m = Mesh()
    s = (12, 16, 12)
    uvc = uv_pattern(0.35)
    add_box(m, (0, 0, 0), (12, 16, 12), (1, 1, 1, 1), uvf=uvc)
    floors, bays = 5, 3
    glass, frame = (0.12, 0.15, 0.2, 1), (0.55, 0.53, 0.5, 1)
    for f in range(floors):
        y = -8 + 1.0 + f * 3.1 + 1.1
        if f > 0:
            for side in range(4):
                add_box(m, *_on_side(side, (0, y - 1.6, 0), (12.1, 0.25, 0.1)), frame)
        for b in range(bays):
            u = -4 + b * 4
            for side in range(4):
                if f == 0 and b == 1 and side == 0:
                    add_box(m, *_on_side(side, (u, -8 + 1.3, 0), (1.8, 2.6, 0.12)), (0.2, 0.15, 0.1, 1))   # the door
                    add_box(m, *_on_side(side, (u, -8 + 2.75, 0.3), (2.4, 0.15, 0.7)), frame)            # its canopy
                    continue
                _window(m, side, u, y, glass, frame)
    for side in range(4):  # the roof's parapet
        add_box(m, *_on_side(side, (0, 8.2, -0.2), (12.2, 0.4, 0.4)), frame)
    add_box(m, (2.5, 8.5, -2), (2, 1.0, 2), (0.5, 0.5, 0.48, 1), uvf=uvc)  # a roof housing
    return still("building", unit(m, s), texture_png("building", CONCRETE))


def _window(m, side, u, y, glass, frame, half=6.0):
    """A pane flat on one face of a 12 m block (a frame would shade its pixels twice)."""
    for w, h, out, c in ((1.6, 1.5, 0.03, glass),):
        (cx, cy, cz), _ = _on_side(side, (u, y, out), (w, h, 0.0), half)
        if side in (0, 1):
            pts = [(cx - w / 2, cy - h / 2, cz), (cx + w / 2, cy - h / 2, cz), (cx + w / 2, cy + h / 2, cz),
                   (cx - w / 2, cy + h / 2, cz)]
            normal = (0, 0, 1 if side == 0 else -1)
        else:
            pts = [(cx, cy - h / 2, cz - w / 2), (cx, cy - h / 2, cz + w / 2), (cx, cy + h / 2, cz + w / 2),
                   (cx, cy + h / 2, cz - w / 2)]
            normal = (1 if side == 2 else -1, 0, 0)
        add_poly(m, pts, normal, c, 0, uv_plain)


def _on_side(side, at, size, half=6.0):
    """A box on one of a 12 m block's four faces: `at` is (along, up, outwards from the face)."""
    u, y, out = at
    w, h, d = size
    if side == 0:
        return (u, y, half + out + d / 2 - 0.02), (w, h, d)
    if side == 1:
        return (-u, y, -half - out - d / 2 + 0.02), (w, h, d)
    if side == 2:
        return (half + out + d / 2 - 0.02, y, -u), (d, h, w)
    return (-half - out - d / 2 + 0.02, y, u), (d, h, w)


def ruin():
    m = Mesh()
    s = (12, 4.9, 12)
    uvc = uv_pattern(0.4)
    r = random.Random("ruin")
    base = -2.45
    for side in range(4):
        u = -6
        while u < 6:
            w = r.uniform(1.0, 2.2)
            h = r.uniform(0.6, 4.9) if r.random() > 0.15 else 0.3
            c = shade((1, 1, 1, 1), r.uniform(0.85, 1.05))
            (cx, cy, cz), size = _on_side(side, (u + w / 2, base + h / 2, -0.5), (w, h, 0.5))
            add_box(m, (cx, cy, cz), size, c, uvf=uvc)
            u += w
    for k in range(14):  # rubble
        x, z = r.uniform(-5, 5), r.uniform(-5, 5)
        size = (r.uniform(0.5, 1.6), r.uniform(0.3, 0.8), r.uniform(0.5, 1.4))
        add_box(m, (x, base + size[1] / 2, z), size, shade((1, 1, 1, 1), r.uniform(0.7, 0.95)),
                rot=q_euler(x=r.uniform(-15, 15), y=r.uniform(0, 90), z=r.uniform(-15, 15)), uvf=uvc)
    for k in range(3):  # bars sticking out
        x, z = r.uniform(-5, 5), 5.6
        add_tube(m, (x, base + 3.5, z), (x + 0.2, base + 4.7, z + 0.1), 0.03, 0.03, (0.35, 0.2, 0.12, 1), 0, 4)
    return still("ruin", unit(m, s), texture_png("ruin", CONCRETE))


def wall():
    """One 12 m segment of a concrete wall (its length along x): copies of it make a wall of any length."""
    m = Mesh()
    s = (12, 8, 2)
    uvc = uv_pattern(0.25)
    add_box(m, (0, -0.2, 0), (11.9, 7.6, 1.7), (1, 1, 1, 1), uvf=uvc, skip=("-y",))
    add_box(m, (0, 3.85, 0), (12.0, 0.3, 2.0), (0.85, 0.83, 0.8, 1), uvf=uvc)   # coping
    for sx in (-1, 1):  # posts at the joints
        add_box(m, (sx * 5.95, -0.15, 0), (0.1, 7.7, 1.9), (0.8, 0.78, 0.75, 1), uvf=uvc, skip=("-y", "+y"))
    add_box(m, (0, -3.9, 0), (12.0, 0.2, 2.0), (0.6, 0.58, 0.55, 1), skip=("-y",))  # footing
    return still("wall", unit(m, s), texture_png("wall", CONCRETE, stripes=True), far_box(s, uvf=uvc))


def fence():
    m = Mesh()
    s = (4, 1.6, 0.2)
    wood = (0.55, 0.42, 0.28, 1)
    for x in (-1.9, 0, 1.9):
        add_box(m, (x, 0, 0), (0.12, 1.6, 0.12), wood, uvf=uv_pattern(1))
    for y in (-0.35, 0.35):
        add_box(m, (0, y, 0.07), (4, 0.12, 0.04), wood, uvf=uv_pattern(1))
    for k in range(12):
        add_tube(m, (-2 + k / 3, -0.7, 0.1), (-2 + (k + 1.5) / 3, 0.7, 0.1), 0.006, 0.006, (0.4, 0.4, 0.42, 1), 0, 3, caps=False)
    return still("fence", unit(m, s), texture_png("fence", WOODS))


def tree():
    """A fir in the tree template's own frame: the trunk up from the ground, the crown round 4.2 m."""
    m = Mesh()
    bark = (1, 1, 1, 1)
    add_tube(m, (0, 0, 0), (0, 3.6, 0), 0.3, 0.12, bark, 0, 8, uvf=uv_pattern(1.5))
    r = random.Random("tree")
    for k, (y0, y1, rad) in enumerate(((2.2, 4.4, 1.5), (3.3, 5.3, 1.15), (4.4, 6.3, 0.8))):
        c = (0.45 + 0.05 * k, 0.75 + 0.05 * k, 0.5, 1)
        add_cone(m, (0, y0, 0), (0, y1, 0), rad, c, 0, 9, uvf=uv_plain)
    for k in range(5):
        a = r.uniform(0, 2 * math.pi)
        add_tube(m, (0, 1.2 + k * 0.2, 0), (math.cos(a) * 0.5, 1.5 + k * 0.2, math.sin(a) * 0.5), 0.05, 0.02, bark, 0, 4)
    return still("tree", m, texture_png("tree", [(110, 84, 58), (90, 66, 44), (130, 100, 70), (70, 52, 36)], (110, 160, 110)))


def rock():
    m = Mesh()
    r = random.Random("rock")
    add_ball(m, (0, 0.35, 0), (0.8, 0.5, 0.65), (1, 1, 1, 1), 0, 5, 7, uvf=uv_pattern(1), smooth=False)
    # A lumpy face: every corner pushed in or out a little, by where it is.
    for i, p in enumerate(m.pos):
        k = 1 + 0.18 * math.sin(p[0] * 7.1 + p[2] * 3.3) * math.cos(p[1] * 5.7)
        m.pos[i] = (p[0] * k, max(0.0, p[1] * k), p[2] * k)
    del r
    return still("rock", m, texture_png("rock", STONE))


def lamp():
    m = Mesh()
    post = (0.24, 0.24, 0.24, 1)
    add_tube(m, (0, 0, 0), (0, 5.0, 0), 0.12, 0.08, post, 0, 8)
    add_tube(m, (0, 0, 0), (0, 0.4, 0), 0.2, 0.16, post, 0, 8)
    add_tube(m, (0, 4.9, 0), (0, 5.1, 0.6), 0.05, 0.04, post, 0, 6)
    add_box(m, (0, 5.05, 0.65), (0.35, 0.12, 0.5), post, taper=(0.6, 0.6))
    add_box(m, (0, 4.97, 0.65), (0.3, 0.04, 0.42), (1.0, 0.96, 0.78, 1))
    return still("lamp", m)


def turret():
    """An anti-aircraft gun in the turret template's frame: its body a 2.2 m block, its twin barrels raised
    55 degrees from upright, as the template's barrel is."""
    m = Mesh()
    steel = (1, 1, 1, 1)
    uvs = uv_pattern(0.8)
    add_box(m, (0, 0.3, 0), (2.3, 0.6, 2.3), (0.8, 0.8, 0.8, 1), uvf=uvs, bevel=0.3)
    add_tube(m, (0, 0.6, 0), (0, 1.1, 0), 0.9, 0.8, steel, 0, 12, uvf=uvs)
    add_box(m, (0, 1.45, 0.1), (1.5, 0.7, 1.3), steel, uvf=uvs, bevel=0.15)
    add_box(m, (0, 1.7, 0.85), (1.7, 0.9, 0.08), (0.85, 0.85, 0.85, 1), rot=q_axis((1, 0, 0), -15), uvf=uvs)  # shield
    add_box(m, (0.0, 1.35, -0.7), (0.5, 0.08, 0.4), (0.15, 0.15, 0.15, 1))  # seat
    rot = q_axis((1, 0, 0), 55)
    for sx in (-0.18, 0.18):
        a = (sx, 1.8, 0.3)
        b = v_add(a, q_rot(rot, (0, 2.3, 0)))
        add_tube(m, a, b, 0.07, 0.055, (0.18, 0.19, 0.17, 1), 0, 8)
        add_tube(m, v_sub(b, q_rot(rot, (0, 0.25, 0))), b, 0.085, 0.085, (0.12, 0.12, 0.12, 1), 0, 8)
    add_box(m, (0.75, 1.5, 0.2), (0.3, 0.4, 0.5), (0.3, 0.33, 0.22, 1))  # ammunition box
    return still("turret", m, texture_png("turret", STEEL))


def jeep():
    """A jeep in the convoy's frame (its body a 2 x 1.2 x 4 m block 0.9 m up, the front at +z), its wheels
    nodes that clip drive turns once round (2.5 m of road)."""
    parts = [Part("Jeep")]
    body = parts[0].mesh
    olive = (1, 1, 1, 1)
    uvs = uv_pattern(0.8)
    add_box(body, (0, 0.75, 0), (1.9, 0.5, 3.9), olive, uvf=uvs, bevel=0.08)                 # tub
    add_box(body, (0, 1.05, 1.25), (1.7, 0.18, 1.3), olive, uvf=uvs, taper=(0.97, 0.9))       # bonnet
    add_box(body, (0, 0.85, 1.95), (1.5, 0.55, 0.12), (0.2, 0.22, 0.15, 1))                   # grille
    for sx in (-0.55, 0.55):
        add_tube(body, (sx, 0.92, 1.98), (sx, 0.92, 2.02), 0.1, 0.1, (0.95, 0.95, 0.8, 1), 0, 8)
    add_box(body, (0, 1.45, 0.55), (1.8, 0.7, 0.06), (0.25, 0.28, 0.2, 1), rot=q_axis((1, 0, 0), -12))  # windscreen frame
    add_box(body, (0, 1.48, 0.56), (1.6, 0.55, 0.04), (0.5, 0.6, 0.7, 0.9), rot=q_axis((1, 0, 0), -12))
    for sx in (-0.45, 0.45):
        add_box(body, (sx, 1.15, -0.1), (0.55, 0.12, 0.55), (0.18, 0.16, 0.12, 1))
        add_box(body, (sx, 1.45, -0.38), (0.55, 0.6, 0.1), (0.18, 0.16, 0.12, 1))
    add_box(body, (0, 1.3, -1.3), (1.6, 0.3, 1.0), (0.6, 0.55, 0.42, 1), uvf=uvs)             # cargo under canvas
    for sx in (-1, 1):
        add_box(body, (sx * 0.98, 0.95, 1.2), (0.25, 0.08, 1.2), olive, uvf=uvs)             # wings
        add_box(body, (sx * 0.98, 0.95, -1.2), (0.25, 0.08, 1.2), olive, uvf=uvs)
    add_tube(body, (0, 1.0, -2.0), (0, 1.0, -2.2), 0.38, 0.38, (0.1, 0.1, 0.1, 1), 0, 10)   # spare wheel
    add_box(body, (0.3, 1.6, 0.6), (0.04, 0.6, 0.04), (0.15, 0.15, 0.15, 1))                 # antenna base
    add_box(body, (0.0, 0.85, 2.02), (0.5, 0.12, 0.04), (0.9, 0.9, 0.85, 1))                 # number plate
    for name, x, z in (("WheelFL", -0.95, 1.25), ("WheelFR", 0.95, 1.25), ("WheelRL", -0.95, -1.25), ("WheelRR", 0.95, -1.25)):
        w = Part(name, "Jeep", (x, 0.4, z))
        add_tube(w.mesh, (-0.15, 0, 0), (0.15, 0, 0), 0.4, 0.4, (0.1, 0.1, 0.1, 1), 0, 12)
        add_tube(w.mesh, (-0.16, 0, 0) if x < 0 else (0.16, 0, 0), (-0.17, 0, 0) if x < 0 else (0.17, 0, 0),
                 0.22, 0.22, (0.3, 0.32, 0.24, 1), 0, 8)
        for k in range(4):  # tread blocks: the turn shows
            a = math.pi * k / 2
            add_box(w.mesh, (0, math.cos(a) * 0.4, math.sin(a) * 0.4), (0.31, 0.06, 0.1), (0.18, 0.18, 0.18, 1),
                    rot=q_axis((1, 0, 0), -math.degrees(a)))
        parts.append(w)
    ts = [0, 0.25, 0.5, 0.75, 1.0]
    spins = [q_axis((1, 0, 0), 90 * k) for k in range(5)]
    clips = {"drive": [(w.name, "rotation", ts, spins) for w in parts[1:]]}
    return rigid_glb("jeep", parts, clips, texture_png("jeep", STEEL))


def grenade_shell():
    m = Mesh()
    add_ball(m, (0, -0.05, 0), (0.33, 0.4, 0.33), (0.24, 0.29, 0.17, 1), 0, 6, 10, smooth=False)
    for k in range(3):
        add_tube(m, (0, -0.25 + k * 0.17, 0), (0, -0.2 + k * 0.17, 0), 0.345, 0.345, (0.2, 0.25, 0.14, 1), 0, 10, caps=False)
    add_tube(m, (0, 0.3, 0), (0, 0.45, 0), 0.12, 0.12, (0.3, 0.3, 0.28, 1), 0, 8)
    add_box(m, (0, 0.28, -0.18), (0.1, 0.45, 0.06), (0.35, 0.35, 0.33, 1), rot=q_axis((1, 0, 0), -20))
    add_tube(m, (0.1, 0.42, 0), (0.3, 0.42, 0), 0.05, 0.05, (0.8, 0.75, 0.35, 1), 0, 6)
    return still("grenade", m)


def stun_shell():
    m = Mesh()
    add_tube(m, (0, -0.4, 0), (0, 0.3, 0), 0.25, 0.25, (0.54, 0.56, 0.6, 1), 0, 10)
    for y in (-0.2, 0.0, 0.2):
        add_tube(m, (0, y - 0.03, 0), (0, y + 0.03, 0), 0.26, 0.26, (0.3, 0.3, 0.32, 1), 0, 10, caps=False)
    add_tube(m, (0, 0.3, 0), (0, 0.42, 0), 0.1, 0.1, (0.3, 0.3, 0.28, 1), 0, 8)
    add_box(m, (0, 0.25, -0.2), (0.08, 0.35, 0.05), (0.35, 0.35, 0.33, 1))
    return still("stun_grenade", m)


def bomb():
    m = Mesh()
    s = (0.4, 0.3, 0.4)
    for k in range(4):
        add_tube(m, (-0.12 + k * 0.08, -0.1, -0.15), (-0.12 + k * 0.08, -0.1, 0.15), 0.035, 0.035, (0.75, 0.25, 0.18, 1), 0, 8)
    add_box(m, (0, -0.1, 0), (0.36, 0.04, 0.06), (0.15, 0.15, 0.15, 1))
    add_box(m, (0, 0.02, 0), (0.22, 0.1, 0.16), (0.12, 0.12, 0.13, 1), bevel=0.01)
    add_box(m, (0, 0.075, 0.01), (0.14, 0.012, 0.06), (0.9, 0.1, 0.08, 1))     # the timer's red digits
    for k, c in enumerate(((0.9, 0.15, 0.1, 1), (0.1, 0.3, 0.9, 1), (0.9, 0.85, 0.2, 1))):
        add_tube(m, (-0.06 + k * 0.06, 0.06, -0.08), (-0.1 + k * 0.08, -0.06, -0.17), 0.006, 0.006, c, 0, 4)
    return still("bomb", unit(m, s, lift=0.0))


def weapon_case():
    m = Mesh()
    s = (1, 0.4, 0.4)
    add_box(m, (0, 0, 0), (1.0, 0.34, 0.38), (0.32, 0.35, 0.22, 1), bevel=0.04, uvf=uv_pattern(2))
    add_box(m, (0, 0.05, 0), (1.02, 0.03, 0.4), (0.22, 0.24, 0.15, 1))
    for x in (-0.35, 0.35):
        add_box(m, (x, 0.0, 0.2), (0.08, 0.08, 0.02), (0.6, 0.58, 0.5, 1))
    add_box(m, (0, 0.19, 0), (0.25, 0.04, 0.05), (0.1, 0.1, 0.1, 1))
    add_box(m, (0.15, -0.02, 0.195), (0.3, 0.1, 0.01), (0.85, 0.7, 0.2, 1))
    return still("weapon_case", unit(m, s), texture_png("weapon_case", STEEL))


def ammo_box():
    m = Mesh()
    s = (0.6, 0.5, 0.4)
    add_box(m, (0, -0.03, 0), (0.58, 0.42, 0.38), (0.35, 0.42, 0.25, 1), uvf=uv_pattern(2))
    add_box(m, (0, 0.2, 0), (0.6, 0.06, 0.4), (0.3, 0.36, 0.21, 1))
    add_box(m, (0, 0.24, 0), (0.2, 0.03, 0.05), (0.12, 0.12, 0.12, 1))
    add_box(m, (0, 0.0, 0.195), (0.3, 0.08, 0.01), (0.9, 0.8, 0.3, 1))
    return still("ammo_box", unit(m, s), texture_png("ammo_box", STEEL))


# ---------------------------------------------------------------------------------------------- the table

def _template(name):
    return json.loads((ROOT / "content" / "templates" / f"{name}.json").read_text())


def _mesh_of(entity):
    for c in entity.get("components", []):
        if c["type"] == "MeshRenderer":
            f = c.get("fields", {})
            return {"primitive": f.get("primitive", "box"), "color": f.get("color")}
    return None


def _child(entity, name):
    for k in entity.get("children", []):
        if k.get("name") == name:
            return k
    raise KeyError(f"{entity.get('name')} has no child {name}")


def _parts(entity, names):
    return [dict(name=n, **_mesh_of(_child(entity, n))) for n in names]


def table():
    """Which entity of the scenes is drawn with which model, from what the templates and scenes say:
    characters by name and faction, the weapon held by its entity's name, props by their shapes' primitive
    and colour (read from the templates here, so a recoloured template keeps its stand-in)."""
    weapons = {w["entity"]: "fp_" + w["entity"] for w in WEAPON_TABLE}
    weapons.update({"Pistol": "fp_Pistol", "Grenade": "fp_Grenade", "StunGrenade": "fp_StunGrenade",
                    "Bomb": "fp_Bomb", "Unarmed": "fp_Unarmed"})
    rules = []
    for name, model, tile in (("props/Crate", "crate", 0), ("props/Sandbags", "sandbags", 0), ("props/Hut", "hut", 0),
                              ("props/Building", "building", 0), ("props/Ruin", "ruin", 0), ("props/Wall", "wall", 12)):
        t = _template(name)
        rule = {"model": model, "self": _mesh_of(t), "template": name}
        if tile:
            rule["tile"] = tile
        rules.append(rule)
    for name, model, place in (("props/GrenadeShell", "grenade", {"scale": [0.16, 0.16, 0.16]}),
                               ("props/StunShell", "stun_grenade", {"scale": [0.16, 0.16, 0.16]}),
                               ("props/PlantedBomb", "bomb", {"position": [0, 0.15, 0], "scale": [0.4, 0.3, 0.4]})):
        rules.append({"model": model, "self": _mesh_of(_template(name)), "template": name, "place": place})
    rules.append({"model": "weapon_case", "self": _mesh_of(_child(_template("pickups/Rifle"), "Case")),
                  "names": ["Case"], "template": "pickups/*"})
    rules.append({"model": "ammo_box", "self": _mesh_of(_child(_template("pickups/Ammo"), "Case")),
                  "names": ["Case"], "template": "pickups/Ammo"})
    # The people of the cutscenes and the rescue, capsules standing on the ground: characters by movement.
    rules.append({"model": "soldier_ally", "self": {"primitive": "capsule"}, "actor": True,
                  "names": ["Ally", "Scout", "Guide", "Recruit", "Prisoner"]})
    tree = _template("props/Tree")
    rules.append({"model": "tree", "parts": _parts(tree, ["Trunk", "Crown"]), "template": "props/Tree"})
    lamp = _template("props/Lamp")
    rules.append({"model": "lamp", "parts": _parts(lamp, ["Post", "Light"]), "template": "props/Lamp"})
    turret = _template("actors/Turret")
    rules.append({"model": "turret", "parts": _parts(turret, ["Body", "Barrel"]), "template": "actors/Turret"})
    rules.append({"model": "jeep", "parts": [{"name": "Body", "primitive": "box", "color": "#4d5a3a"},
                                             {"name": "WheelL", "primitive": "cylinder", "color": "#202020"},
                                             {"name": "WheelR", "primitive": "cylinder", "color": "#202020"}],
                  "clip": "drive", "metresPerLoop": 2.5, "template": "the convoy's Jeep (tools/levelgen.py)"})
    # The weapon selection's models (menu, /Weapons/ModelN for weapon id N): the weapon without its arms.
    menu = json.loads((ROOT / "content" / "scenes" / "menu.json").read_text())
    shelf = next(e for e in menu["entities"] if e.get("name") == "Weapons")
    for w in WEAPON_TABLE:
        holder = _child(shelf, f"Model{w['id']}")
        rules.append({"model": "fp_" + w["entity"], "names": [holder["name"]], "parts": _parts(holder, ["Body", "Grip"]),
                      "hide": ["ArmL", "ArmR"],
                      "place": {"position": [-0.35, 0.95, 0], "rotation": [0, 90, 0], "scale": [1.5, 1.5, 1.5]}})
    models = sorted({r["model"] for r in rules} | set(weapons.values()) |
                    {"soldier_" + k for k in KITS} | {"barrel", "fence", "rock"})
    return {
        "_about": "Made by tools/mediagen.py (tools/modelgen.py): which entity is drawn with which model of "
                  "this folder; see docs/models.md.",
        "models": models,
        "actors": {"default": "soldier_enemy", "names": {"Captain": "soldier_captain", "Commander": "soldier_captain",
                                                         "General": "soldier_general"},
                   "factions": {"1": "soldier_ally"}},
        "weapons": weapons,
        "rules": rules,
        # Metres beyond which a model with a coarse version (a Far node) is drawn with that.
        "farMetres": {**{"soldier_" + k: 24 for k in KITS}, "wall": 30, "sandbags": 25, "crate": 25,
                      "hut": 35},
    }


FP_KINDS = {"Pistol": "pistol", "Shotgun": "shotgun", "Rifle": "rifle", "Carbine": "carbine",
            "AssaultRifle": "assault", "MachineGun": "machinegun", "SniperRifle": "sniper",
            "RocketLauncher": "rocket", "Minigun": "minigun", "Grenade": "grenade", "StunGrenade": "stun",
            "Bomb": "bomb", "Unarmed": "hands"}


def models():
    """File name -> bytes: every model and content/models/models.json."""
    out = {}
    for variant, kit in KITS.items():
        out[f"soldier_{variant}.glb"] = soldier_glb(variant, kit)
    for name, kind in FP_KINDS.items():
        out[f"fp_{name}.glb"] = fp_weapon(name, kind)
    for f in (crate, sandbags, barrel, hut, building, ruin, wall, fence, tree, rock, lamp, turret, jeep,
              grenade_shell, stun_shell, bomb, weapon_case, ammo_box):
        data = f()
        name = json.loads(data[20:20 + struct.unpack("<I", data[12:16])[0]])["scenes"][0]["name"]
        out[f"{name}.glb"] = data
    t = table()
    missing = [m for m in t["models"] if f"{m}.glb" not in out]
    if missing:
        raise SystemExit(f"tools/modelgen.py: the table names models it does not make: {missing}")
    out["models.json"] = (json.dumps(t, indent=1, ensure_ascii=False) + "\n").encode()
    return out
