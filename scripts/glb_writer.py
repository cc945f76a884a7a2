"""The glTF binary writing the sample model scripts share: one buffer of accessors, and the
.glb container (JSON chunk, BIN chunk, 4-byte aligned)."""
import json
import struct


class Buffer:
    def __init__(self):
        self.data, self.views, self.accessors = bytearray(), [], []

    def add(self, fmt, values, component, count, kind, target=None, minmax=None):
        """Appends values (struct format fmt) as one accessor; returns its index."""
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        self.data += struct.pack("<%d%s" % (len(values), fmt), *values)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(self.data) - offset}
        if target:
            view["target"] = target
        self.views.append(view)
        accessor = {"bufferView": len(self.views) - 1, "componentType": component, "count": count, "type": kind}
        if minmax:
            accessor["min"], accessor["max"] = minmax
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def write_glb(path, document, buf):
    """Writes document (accessors, views and the buffer filled in from buf) as a .glb."""
    document = dict(document, accessors=buf.accessors, bufferViews=buf.views, buffers=[{"byteLength": len(buf.data)}])
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * ((4 - len(text) % 4) % 4)
    data = bytes(buf.data) + b"\0" * ((4 - len(buf.data) % 4) % 4)
    with open(path, "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, 12 + 8 + len(text) + 8 + len(data)))
        f.write(struct.pack("<I4s", len(text), b"JSON") + text)
        f.write(struct.pack("<I4s", len(data), b"BIN\0") + data)
