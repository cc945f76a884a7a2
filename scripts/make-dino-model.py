#!/usr/bin/env python3
"""Writes the dino sample's model: a skinned, animated glTF binary (.glb).

The body is a set of tubes, one per bone, skinned to the bone and its parent so the joints
bend smoothly; about 5,000 triangles and 40 joints. One clip, "Walk", loops in one second:
legs and arms swing in opposite phase, the hips bob, the tail and neck sway. The head bone
("Head") is left to the animator's IK pass, which turns it toward the camera.

Usage: make-dino-model.py OUT.glb
"""
import math
import sys

from glb_writer import Buffer, write_glb

SIDES = 16          # vertices around each tube ring
RINGS = 4           # ring intervals along each bone

# name, parent, offset from the parent (glTF space: +Y up, +Z forward), tube radius
BONES = [
    ("Hips", None, (0.0, 0.55, 0.0), 0.16),
    ("Spine1", "Hips", (0.0, 0.02, 0.12), 0.17),
    ("Spine2", "Spine1", (0.0, 0.02, 0.12), 0.17),
    ("Spine3", "Spine2", (0.0, 0.03, 0.11), 0.15),
    ("Spine4", "Spine3", (0.0, 0.04, 0.10), 0.13),
    ("Neck1", "Spine4", (0.0, 0.08, 0.07), 0.08),
    ("Neck2", "Neck1", (0.0, 0.08, 0.05), 0.07),
    ("Neck3", "Neck2", (0.0, 0.07, 0.04), 0.065),
    ("Head", "Neck3", (0.0, 0.05, 0.04), 0.09),
    ("Jaw", "Head", (0.0, -0.03, 0.10), 0.05),
    ("Tongue", "Jaw", (0.0, 0.01, 0.04), 0.015),
    ("HeadTip", "Head", (0.0, 0.01, 0.16), 0.06),
    ("EyeL", "Head", (0.05, 0.05, 0.06), 0.018),
    ("EyeR", "Head", (-0.05, 0.05, 0.06), 0.018),
]
for i in range(1, 11):
    BONES.append(("Tail%d" % i, "Hips" if i == 1 else "Tail%d" % (i - 1), (0.0, 0.0 if i > 1 else -0.02, -0.11),
                  max(0.15 - 0.013 * i, 0.02)))
for side, x in (("L", 1.0), ("R", -1.0)):
    BONES += [
        ("Thigh" + side, "Hips", (0.11 * x, -0.02, 0.0), 0.075),
        ("Shin" + side, "Thigh" + side, (0.0, -0.24, 0.04), 0.055),
        ("Foot" + side, "Shin" + side, (0.0, -0.22, -0.05), 0.04),
        ("Toe" + side, "Foot" + side, (0.0, -0.06, 0.06), 0.03),
        ("UpperArm" + side, "Spine4", (0.09 * x, -0.04, 0.03), 0.035),
        ("Forearm" + side, "UpperArm" + side, (0.01 * x, -0.08, 0.04), 0.028),
        ("Hand" + side, "Forearm" + side, (0.0, -0.06, 0.04), 0.022),
    ]
BONES.append(("ClawL", "HandL", (0.0, -0.02, 0.03), 0.012))
BONES.append(("ClawR", "HandR", (0.0, -0.02, 0.03), 0.012))

INDEX = {name: i for i, (name, _, _, _) in enumerate(BONES)}
CHILDREN = {name: [] for name, _, _, _ in BONES}
for name, parent, _, _ in BONES:
    if parent:
        CHILDREN[parent].append(name)


def add(a, b):
    return tuple(x + y for x, y in zip(a, b))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def scale(a, s):
    return tuple(x * s for x in a)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(a):
    length = math.sqrt(sum(x * x for x in a)) or 1.0
    return scale(a, 1.0 / length)


def world_positions():
    out = {}
    for name, parent, offset, _ in BONES:
        out[name] = add(out[parent], offset) if parent else offset
    return out


def bone_tip(name, world):
    """Where a bone's tube ends: its first child, else a short way along its own offset."""
    kids = [k for k in CHILDREN[name] if not k.startswith("Eye")]
    if kids:
        return world[kids[0]]
    _, parent, offset, _ = BONES[INDEX[name]]
    return add(world[name], scale(normalize(offset), 0.06))


def build_mesh():
    world = world_positions()
    positions, normals, joints, weights, indices = [], [], [], [], []
    for name, parent, _, radius in BONES:
        start, end = world[name], bone_tip(name, world)
        axis = normalize(sub(end, start))
        helper = (0.0, 1.0, 0.0) if abs(axis[1]) < 0.9 else (1.0, 0.0, 0.0)
        u = normalize(cross(axis, helper))
        v = cross(axis, u)
        first = len(positions) // 3
        me, up = INDEX[name], INDEX[parent] if parent else INDEX[name]
        for ring in range(RINGS + 1):
            f = ring / RINGS
            center = add(start, scale(sub(end, start), f))
            r = radius * (1.0 - 0.35 * f)
            # Near its start the tube follows the parent too, so the joint bends smoothly.
            w_me = min(1.0, 0.5 + f)
            for side in range(SIDES):
                a = 2.0 * math.pi * side / SIDES
                n = add(scale(u, math.cos(a)), scale(v, math.sin(a)))
                positions += add(center, scale(n, r))
                normals += n
                joints += (me, up, 0, 0)
                weights += (w_me, 1.0 - w_me, 0.0, 0.0)
        for ring in range(RINGS):
            for side in range(SIDES):
                a = first + ring * SIDES + side
                b = first + ring * SIDES + (side + 1) % SIDES
                c, d = a + SIDES, b + SIDES
                # Counter-clockwise seen from outside (glTF is right-handed).
                indices += (a, b, d, a, d, c)
    return positions, normals, joints, weights, indices


def quat_axis_angle(axis, degrees):
    h = math.radians(degrees) / 2.0
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def walk_clip(keys=9):
    """Rotation channels (bone -> list of quaternions) and the hips' translation, one second."""
    times = [i / (keys - 1) for i in range(keys)]
    rotations = {}
    for side, phase in (("L", 0.0), ("R", math.pi)):
        rotations["Thigh" + side] = [quat_axis_angle((1, 0, 0), 28 * math.sin(2 * math.pi * t + phase)) for t in times]
        rotations["Shin" + side] = [quat_axis_angle((1, 0, 0), 20 + 18 * math.sin(2 * math.pi * t + phase + 1.2)) for t in times]
        rotations["Foot" + side] = [quat_axis_angle((1, 0, 0), -12 * math.sin(2 * math.pi * t + phase + 2.0)) for t in times]
        rotations["UpperArm" + side] = [quat_axis_angle((1, 0, 0), -15 * math.sin(2 * math.pi * t + phase)) for t in times]
    for i in range(1, 11):
        rotations["Tail%d" % i] = [quat_axis_angle((0, 1, 0), 4.0 * math.sin(2 * math.pi * t - 0.4 * i)) for t in times]
    rotations["Neck1"] = [quat_axis_angle((1, 0, 0), 3.0 * math.sin(4 * math.pi * t)) for t in times]
    hips = [(0.0, 0.55 + 0.02 * math.cos(4 * math.pi * t), 0.0) for t in times]
    return times, rotations, hips


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "dino.glb"
    positions, normals, joints, weights, indices = build_mesh()
    count = len(positions) // 3
    buf = Buffer()
    lo = [min(positions[i::3]) for i in range(3)]
    hi = [max(positions[i::3]) for i in range(3)]
    a_pos = buf.add("f", positions, 5126, count, "VEC3", 34962, (lo, hi))
    a_nrm = buf.add("f", normals, 5126, count, "VEC3", 34962)
    a_jnt = buf.add("B", joints, 5121, count, "VEC4", 34962)
    a_wgt = buf.add("f", weights, 5126, count, "VEC4", 34962)
    a_idx = buf.add("H", indices, 5123, len(indices), "SCALAR", 34963)

    world = world_positions()
    inverse_binds = []
    for name, _, _, _ in BONES:
        x, y, z = world[name]
        inverse_binds += (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1)
    a_ibm = buf.add("f", inverse_binds, 5126, len(BONES), "MAT4")

    nodes = [{"name": "DinoBody", "mesh": 0, "skin": 0}]
    first_bone = 1
    for name, parent, offset, _ in BONES:
        node = {"name": name, "translation": list(offset)}
        kids = [first_bone + INDEX[k] for k in CHILDREN[name]]
        if kids:
            node["children"] = kids
        nodes.append(node)

    times, rotations, hips = walk_clip()
    a_time = buf.add("f", times, 5126, len(times), "SCALAR", None, ([0.0], [1.0]))
    samplers, channels = [], []
    for bone, quats in rotations.items():
        flat = [c for q in quats for c in q]
        samplers.append({"input": a_time, "output": buf.add("f", flat, 5126, len(quats), "VEC4")})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": first_bone + INDEX[bone], "path": "rotation"}})
    samplers.append({"input": a_time, "output": buf.add("f", [c for p in hips for c in p], 5126, len(hips), "VEC3")})
    channels.append({"sampler": len(samplers) - 1, "target": {"node": first_bone + INDEX["Hips"], "path": "translation"}})

    document = {
        "asset": {"version": "2.0", "generator": "scripts/make-dino-model.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, first_bone + INDEX["Hips"]]}],
        "nodes": nodes,
        "meshes": [{"name": "Dino", "primitives": [{"attributes": {"POSITION": a_pos, "NORMAL": a_nrm,
                                                                   "JOINTS_0": a_jnt, "WEIGHTS_0": a_wgt},
                                                    "indices": a_idx, "material": 0}]}],
        "materials": [{"name": "Skin", "pbrMetallicRoughness": {"baseColorFactor": [0.32, 0.62, 0.27, 1.0],
                                                                 "metallicFactor": 0.0, "roughnessFactor": 0.8}}],
        "skins": [{"name": "Skeleton", "joints": [first_bone + i for i in range(len(BONES))],
                   "inverseBindMatrices": a_ibm, "skeleton": first_bone + INDEX["Hips"]}],
        "animations": [{"name": "Walk", "samplers": samplers, "channels": channels}],
    }
    write_glb(out, document, buf)
    print("%s: %d triangles, %d joints" % (out, len(indices) // 3, len(BONES)))


if __name__ == "__main__":
    main()
