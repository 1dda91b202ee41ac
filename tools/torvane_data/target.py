"""The cam search's target duration and fit score, in single precision."""

import math
import struct


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def block_term(volume):
    """The block-volume term P(V) of the target duration."""
    v = f32(volume)
    if v >= 600:
        return f32(7.61)
    p2, p3, p4, p5 = (f32(v ** k) for k in (2, 3, 4, 5))
    p = (f32(-7.696e-16) * v ** 6 + f32(3.14e-12) * p5 - f32(4.237e-9) * p4
         + f32(2.273e-6) * p3 - f32(4.141e-4) * p2 + f32(0.02179) * v - f32(5.85))
    return f32(p)


def weight_term(weight):
    if weight < 1000:
        return f32(7.8)
    if weight > 5000:
        return f32(-7.8)
    return f32(f32(8.153) * math.sin(f32(0.0006473) * weight + f32(1.2)))


def target_duration(a, volume, weight, offset):
    """Y = A + P(V) + W(weight) + s."""
    return f32(a + block_term(volume) + weight_term(weight) + offset)


def fit_score(y, d):
    return f32(y / (y + 5 * abs(d - y)))


GREAT_FIT = 0.9
GOOD_FIT = 0.78
