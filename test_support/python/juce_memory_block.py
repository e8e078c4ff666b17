"""JUCE's base-64 text of a memory block (MemoryBlock::toBase64Encoding and fromBase64Encoding),
written from the format alone: the byte count, a dot, then the block as one little-endian number
in six-bit digits, lowest first, from the alphabet below."""

ALPHABET = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'


def decode_memory_block(text):
    size_text, digits = text.split('.', 1)
    size = int(size_text)
    bits = 0
    for i, ch in enumerate(digits):
        bits |= ALPHABET.index(ch) << (6 * i)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, 'little')


def encode_memory_block(data):
    value = int.from_bytes(data, 'little')
    chars = (len(data) * 8 + 5) // 6
    return str(len(data)) + '.' + ''.join(ALPHABET[(value >> (6 * i)) & 63] for i in range(chars))
