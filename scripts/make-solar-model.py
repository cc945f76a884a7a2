#!/usr/bin/env python3
"""Writes the solar sample's model: a glTF binary (.glb) of the sun and eight planets whose
orbits are node animations. Each planet hangs below a pivot at the viewer's position; the
clip "Orbit" (12 s, looping) turns every pivot about +Y a whole number of times, so the loop
is seamless.

Usage: make-solar-model.py OUT.glb
"""
import math
import sys

from glb_writer import Buffer, write_glb

# name, orbit radius, height, size, colour, revolutions per loop, start angle (degrees)
PLANETS = [
    ("Mercury", 3.0, -0.2, 0.05, (0.6, 0.58, 0.55), 6, 0),
    ("Venus", 3.0, 0.0, 0.09, (0.9, 0.75, 0.45), 4, 45),
    ("Earth", 3.0, 0.2, 0.1, (0.2, 0.45, 0.9), 3, 90),
    ("Mars", 3.0, -0.2, 0.07, (0.85, 0.35, 0.2), 2, 135),
    ("Jupiter", 3.0, 0.0, 0.3, (0.8, 0.65, 0.45), 1, 180),
    ("Saturn", 3.0, 0.2, 0.26, (0.85, 0.78, 0.55), 1, 225),
    ("Uranus", 3.0, -0.2, 0.16, (0.55, 0.85, 0.9), 1, 270),
    ("Neptune", 3.0, 0.0, 0.15, (0.25, 0.4, 0.9), 1, 315),
]
LOOP = 12.0


def sphere(rings=16, sectors=24):
    positions, normals, indices = [], [], []
    for r in range(rings + 1):
        phi = math.pi * r / rings
        for s in range(sectors + 1):
            theta = 2 * math.pi * s / sectors
            n = (math.sin(phi) * math.cos(theta), math.cos(phi), math.sin(phi) * math.sin(theta))
            positions += n
            normals += n
    for r in range(rings):
        for s in range(sectors):
            a = r * (sectors + 1) + s
            b = a + sectors + 1
            indices += (a, a + 1, b, a + 1, b + 1, b)
    return positions, normals, indices


def yaw(degrees):
    h = math.radians(degrees) / 2
    return (0.0, math.sin(h), 0.0, math.cos(h))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "solar.glb"
    buf = Buffer()
    positions, normals, indices = sphere()
    count = len(positions) // 3
    a_pos = buf.add("f", positions, 5126, count, "VEC3", minmax=([-1, -1, -1], [1, 1, 1]))
    a_nrm = buf.add("f", normals, 5126, count, "VEC3")
    a_idx = buf.add("H", indices, 5123, len(indices), "SCALAR")

    materials = [{"name": "Sun", "emissiveFactor": [1.0, 0.8, 0.2],
                  "pbrMetallicRoughness": {"baseColorFactor": [1.0, 0.8, 0.2, 1.0], "metallicFactor": 0.0}}]
    meshes = [{"name": "Sun", "primitives": [{"attributes": {"POSITION": a_pos, "NORMAL": a_nrm}, "indices": a_idx, "material": 0}]}]
    nodes = [{"name": "Sun", "mesh": 0, "translation": [0, 0, 3], "scale": [0.6, 0.6, 0.6]}]
    roots = [0]
    samplers, channels = [], []
    for name, radius, height, size, colour, turns, start in PLANETS:
        materials.append({"name": name, "pbrMetallicRoughness": {"baseColorFactor": list(colour) + [1.0],
                                                                 "metallicFactor": 0.0, "roughnessFactor": 0.7}})
        meshes.append({"name": name, "primitives": [{"attributes": {"POSITION": a_pos, "NORMAL": a_nrm},
                                                     "indices": a_idx, "material": len(materials) - 1}]})
        planet = len(nodes) + 1
        nodes.append({"name": name + "Orbit", "rotation": list(yaw(start)), "children": [planet]})
        nodes.append({"name": name, "mesh": len(meshes) - 1, "translation": [0, height, radius],
                      "scale": [size, size, size]})
        roots.append(planet - 1)
        keys = 3 * turns + 1  # a third of a turn between keys keeps slerp on the right path
        times = [LOOP * i / (keys - 1) for i in range(keys)]
        quats = [c for i in range(keys) for c in yaw(start + 360.0 * turns * i / (keys - 1))]
        a_t = buf.add("f", times, 5126, keys, "SCALAR", minmax=([0.0], [LOOP]))
        a_q = buf.add("f", quats, 5126, keys, "VEC4")
        samplers.append({"input": a_t, "output": a_q, "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": planet - 1, "path": "rotation"}})

    document = {
        "asset": {"version": "2.0", "generator": "scripts/make-solar-model.py"},
        "scene": 0, "scenes": [{"nodes": roots}], "nodes": nodes, "meshes": meshes, "materials": materials,
        "animations": [{"name": "Orbit", "samplers": samplers, "channels": channels}],
    }
    write_glb(out, document, buf)
    print("%s: %d planets, %d nodes" % (out, len(PLANETS), len(nodes)))


if __name__ == "__main__":
    main()
