#!/usr/bin/python3
# release_tree.py - the release the install benchmarks pack: files of ~kilobytes each on average
# (between half and one and a half times), every other one text made of a small vocabulary and
# the rest random bytes, in 50 folders set00..set49. The same seed gives the same release.
import os
import random

WORDS = "pixel artpack release KRY ruvodir greetings palette logo font sketch the and of demo scene".split()


def make_release(root, files, kilobytes, seed):
    """Writes the release under root; returns {relative path: size}."""
    rng = random.Random(seed)
    text = " ".join(rng.choice(WORDS) for _ in range(200000)).encode()
    sizes = {}
    for n in range(files):
        relative = os.path.join("set%02d" % (n % 50), "file%05d.%s" % (n, "txt" if n % 2 == 0 else "bin"))
        os.makedirs(os.path.join(root, os.path.dirname(relative)), exist_ok=True)
        size = rng.randint(kilobytes * 512, kilobytes * 1536)
        if n % 2 == 0:
            at = rng.randrange(len(text) - size) if size < len(text) else 0
            data = text[at:at + size]
        else:
            data = rng.randbytes(size)
        with open(os.path.join(root, relative), "wb") as f:
            f.write(data)
        sizes[relative] = len(data)
    return sizes
