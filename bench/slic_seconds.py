#!/usr/bin/python3
"""Times scikit-image's SLIC on one photograph for SlicComparisonBench.cpp.

Usage: slic_seconds.py RGB_FILE WIDTH HEIGHT SEGMENTS

RGB_FILE holds WIDTH x HEIGHT pixels of packed 8-bit RGB, rows top down. Prints the seconds
the slic call alone took and the number of segments it made, on one line. Exits with 3 when
scikit-image cannot be imported (Debian: apt-get install python3-skimage), with 2 on bad
arguments or a file of the wrong size.
"""

import sys
import time

try:
    import numpy
    from skimage.segmentation import slic
except ImportError as error:
    print(f"scikit-image is not installed ({error}); Debian: apt-get install python3-skimage", file=sys.stderr)
    sys.exit(3)


def main(argv):
    if len(argv) != 5:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    path = argv[1]
    try:
        width, height, segments = (int(a) for a in argv[2:5])
    except ValueError:
        print("width, height and segments must be whole numbers", file=sys.stderr)
        return 2
    if width < 1 or height < 1 or segments < 1:
        print("width, height and segments must be above 0", file=sys.stderr)
        return 2
    pixels = numpy.fromfile(path, dtype=numpy.uint8)
    if pixels.size != width * height * 3:
        print(f"{path} holds {pixels.size} bytes, not {width} x {height} x 3", file=sys.stderr)
        return 2
    image = pixels.reshape(height, width, 3)
    start = time.perf_counter()
    # Default compactness (10), iterations and colour conversion; labels from 1.
    labels = slic(image, n_segments=segments, start_label=1)
    seconds = time.perf_counter() - start
    print(f"{seconds:.6f} {int(labels.max())}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
