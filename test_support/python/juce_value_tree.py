"""JUCE's binary value-tree form (ValueTree::writeToStream), read and written from the format
alone, for tests that check the engine's files independently of it.

A tree: {"type": ..., "props": [[name, value], ...], "children": [...]}. Values: ints, bools,
doubles, strings, 64-bit ints (read only) and binary data (bytes)."""
import struct

INT, TRUE, FALSE, DOUBLE, STRING, INT64, ARRAY, BINARY, UNDEFINED = range(1, 10)


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError('truncated at %d' % self.pos)
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def compressed_int(self):
        head = self.take(1)[0]
        value = int.from_bytes(self.take(head & 0x7f), 'little')
        return -value if head & 0x80 else value

    def cstring(self):
        end = self.data.index(b'\0', self.pos)
        s = self.data[self.pos:end].decode('utf-8')
        self.pos = end + 1
        return s

    def var(self):
        body = self.take(self.compressed_int())
        kind, rest = body[0], body[1:]
        if kind == INT:
            return struct.unpack('<i', rest[:4])[0]
        if kind in (TRUE, FALSE):
            return kind == TRUE
        if kind == DOUBLE:
            return struct.unpack('<d', rest[:8])[0]
        if kind == STRING:
            return rest[:-1].decode('utf-8')
        if kind == INT64:
            return struct.unpack('<q', rest[:8])[0]
        if kind == BINARY:
            return bytes(rest)
        raise ValueError('value kind %d' % kind)

    def tree(self):
        kind = self.cstring()
        props = [[self.cstring(), self.var()] for _ in range(self.compressed_int())]
        children = [self.tree() for _ in range(self.compressed_int())]
        return {'type': kind, 'props': props, 'children': children}


def compressed_int(value):
    un = abs(value)
    body = un.to_bytes((un.bit_length() + 7) // 8, 'little') if un else b''
    return bytes([len(body) | (0x80 if value < 0 else 0)]) + body


def cstring(text):
    return text.encode('utf-8') + b'\0'


def var(value):
    if isinstance(value, bool):
        body = bytes([TRUE if value else FALSE])
    elif isinstance(value, int):
        body = bytes([INT]) + struct.pack('<i', value)
    elif isinstance(value, float):
        body = bytes([DOUBLE]) + struct.pack('<d', value)
    elif isinstance(value, bytes):
        body = bytes([BINARY]) + value
    else:
        body = bytes([STRING]) + cstring(value)
    return compressed_int(len(body)) + body


def write_tree(t):
    out = cstring(t['type']) + compressed_int(len(t['props']))
    for name, value in t['props']:
        out += cstring(name) + var(value)
    out += compressed_int(len(t['children']))
    for c in t['children']:
        out += write_tree(c)
    return out
