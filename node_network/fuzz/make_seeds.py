#!/usr/bin/env python3
"""Writes the seed inputs of the network fuzzers into seeds/ (run from this folder):
processor states in JUCE's binary value-tree form for the holder restore, and embedded
network texts (binary tree, zstd frame via the zstd tool, JUCE's base-64) for the text
reader. The writers follow JUCE's formats: ValueTree::writeToStream, var::writeToStream
and MemoryBlock::toBase64Encoding."""
import os, subprocess, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'test_support', 'python'))
from juce_memory_block import encode_memory_block  # noqa: E402

def cint(v):
    b = v.to_bytes(max(1, (v.bit_length() + 7) // 8), 'little') if v else b''
    return bytes([len(b)]) + b

def cstr(s):
    return s.encode('utf-8') + b'\0'

def var(v):
    if isinstance(v, bool):
        return cint(1) + bytes([3 if v else 2])
    if isinstance(v, int):
        return cint(5) + bytes([1]) + v.to_bytes(4, 'little', signed=True)
    if isinstance(v, float):
        import struct
        return cint(9) + bytes([4]) + struct.pack('<d', v)
    s = cstr(v)
    return cint(len(s) + 1) + bytes([5]) + s

def tree(kind, props=None, children=()):
    props = props or {}
    out = cstr(kind) + cint(len(props))
    for k, v in props.items():
        out += cstr(k) + var(v)
    out += cint(len(children))
    for c in children:
        out += c
    return out

def node(path, id, children=(), params=()):
    kids = []
    if children:
        kids.append(tree('Nodes', {}, children))
    if params:
        kids.append(tree('Parameters', {}, [tree('Parameter', p) for p in params]))
    return tree('Node', {'FactoryPath': path, 'ID': id}, kids)

def gain(id, value):
    return node('test.gain', id, params=[{'ID': 'Gain', 'MinValue': 0.0, 'MaxValue': 2.0, 'Value': value}])

def network(id, children=()):
    return tree('Network', {'ID': id}, [node('container.chain', id, children)])

def state(*networks):
    return tree('Processor', {'ID': 'p'}, [tree('Networks', {}, list(networks))])

def zstd(data):
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, 'in'), os.path.join(d, 'out.zst')
        open(src, 'wb').write(data)
        subprocess.run(['zstd', '-q', '-19', '-f', src, '-o', dst], check=True)
        return open(dst, 'rb').read()

deep = gain('leaf', 1.0)
for i in range(80):
    deep = node('container.chain', 'c%d' % i, [deep])

# Every container kind, with hostile settings: an "Index" that is no number, a smoothing
# time far out of range, a MIDI chain inside a frame container.
soft_bypass = tree('Node', {'FactoryPath': 'container.soft_bypass', 'ID': 'sb'},
                   [tree('Properties', {}, [tree('Property', {'ID': 'SmoothingTime', 'Value': '1e12'})]),
                    tree('Nodes', {}, [gain('g7', 1.0)])])
containers = network('k', [
    node('container.split', 'sp', [gain('g1', 0.5), node('container.multi', 'mu', [gain('g2', 1.0), gain('g3', 1.0)])]),
    node('container.branch', 'br', [gain('g4', 1.0), gain('g5', 1.0)], params=[{'ID': 'Index', 'Value': float('nan')}]),
    node('container.framex_block', 'fx', [gain('g6', 1.0)]),
    node('container.frame2_block', 'f2', [node('container.midichain', 'mc')]),
    node('container.frame1_block', 'f1'),
    soft_bypass,
    node('container.sidechain', 'sc'), node('container.modchain', 'mo'),
    node('container.no_midi', 'nm'), node('container.offline', 'of'),
])

holder = {
    'two_networks': state(network('a', [gain('g', 0.5), node('container.chain', 'box', [gain('g', 1.5)])]), network('b')),
    'reference_and_foreign': state(tree('Network', {'ID': 'orvo_clip_dsp'}), tree('Something'), network('c')),
    'unknown_paths': state(network('d', [node('nofamily.x', 'x'), node('test.event_user', 'e'), node('test.wrong_channels', 'w')])),
    'deep': state(network('deep', [deep])),
    'containers': state(containers),
    'mismatched_root': state(tree('Network', {'ID': 'e'}, [node('container.chain', 'other', [gain('osc99999999999', 0.1)])])),
}

for name, data in holder.items():
    open(os.path.join('seeds', 'holderrestore', name + '.bin'), 'wb').write(data)

# Deeper than any reader of outside trees takes (a "Node" and a "Nodes" per level: 400
# levels of tree): refused before a tree is built.
too_deep = node('container.chain', 'leaf')
for i in range(200):
    too_deep = node('container.chain', 'c%d' % i, [too_deep])

texts = {
    'deeper_than_readers_take': tree('Network', {'ID': 'x'}, [too_deep]),
    'gains': network('t', [gain('a', 0.25), gain('b', 1.75)]),
    'empty_root': tree('Network', {'ID': 'u'}),
    'foreign_tree': tree('Processor', {'ID': 'v'}),
}

for name, data in texts.items():
    open(os.path.join('seeds', 'embeddednetworktext', name + '.txt'), 'w').write(encode_memory_block(zstd(data)))

# The same depth as a network file.
markup = '<Node FactoryPath="container.chain" ID="leaf"/>'
for i in range(200):
    markup = '<Node FactoryPath="container.chain" ID="c%d"><Nodes>%s</Nodes></Node>' % (i, markup)
open(os.path.join('seeds', 'networkfile', 'deeper_than_readers_take.xml'), 'w').write('<Network ID="x">' + markup + '</Network>\n')
