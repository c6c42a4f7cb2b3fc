#!/usr/bin/python3
# scene_shots_compare.py OLD_DIR NEW_DIR - compares the pictures scene_shots wrote in two runs
# (two builds of the frame) and prints, per window mode, the largest difference of one colour
# channel of one pixel and how many pixels differ at all. Exit code 1 when any picture differs
# or is missing.
import os
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)   # P6, width, height, maxval, pixels
    if parts[0] != b"P6" or parts[3] != b"255":
        raise ValueError(path + ": not an 8-bit P6 picture")
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    if len(pixels) != width * height * 3:
        raise ValueError(path + ": short")
    return width, height, pixels


old_dir, new_dir = sys.argv[1], sys.argv[2]
names = sorted(n for n in os.listdir(old_dir) if n.endswith(".ppm"))
if not names:
    print("no pictures in " + old_dir)
    sys.exit(1)
worst = {}
failed = False
for name in names:
    mode = name.split("-")[0]
    new_path = os.path.join(new_dir, name)
    if not os.path.exists(new_path):
        print(name + ": missing in " + new_dir)
        failed = True
        continue
    w0, h0, a = read_ppm(os.path.join(old_dir, name))
    w1, h1, b = read_ppm(new_path)
    if (w0, h0) != (w1, h1):
        print(name + ": sizes differ")
        failed = True
        continue
    largest, differing, where = 0, 0, None
    if a != b:
        for i in range(0, len(a), 3):
            d = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
            if d:
                differing += 1
                if d > largest:
                    largest, where = d, ((i // 3) % w0, (i // 3) // w0)
        failed = True
        print("%s: %d pixels differ, largest channel difference %d at %s" % (name, differing, largest, where))
    m = worst.setdefault(mode, [0, 0, 0])
    m[0] = max(m[0], largest)
    m[1] += differing
    m[2] += 1
for mode, (largest, differing, count) in sorted(worst.items()):
    print("%s: %d pictures, largest channel difference %d, %d differing pixels in all"
          % (mode, count, largest, differing))
sys.exit(1 if failed else 0)
