#!/usr/bin/env python3
"""The SMS to SMT conversion against numpy doing the same de-blocking and
interleaving.

    python3 benchmarks/sms_convert_vs_numpy.py [build-dir] [--runs N] [--mb SIZE]

Writes an SMS recording of SIZE megabytes (default 200) with 8 waveform
channels (the scipy ECG in microvolts, shifted per channel, in blocks of
10000 samples, the channels' blocks interleaved by time) into a temporary
folder, with the SMS writer of tests/fixtures/timeseries/make_recordings.py.
Then runs, alternately (who goes first alternating too) and N times each
(default 3), the sms_convert_bench program (the whole conversion into an SMT
file) and numpy in this process (walk the block headers, gather each
channel's samples, interleave them into frames and write the SMT file). Checks that both SMT files are byte for byte
the same, prints the medians and the ratio with the goal (the conversion at
most 2 times numpy's time), and deletes the files.
Needs numpy and scipy (Debian: python3-numpy, python3-scipy).
"""
import filecmp
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "fixtures", "timeseries"))
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    import make_recordings  # noqa: E402
    from scipy.misc import electrocardiogram  # noqa: E402

CHANNELS = 8
BLOCK = 10000  # samples per waveform block (the reader takes up to 10001)
WAVEFORM = 1
BLOCK_HEADER = struct.calcsize("<hhhd")  # channel, kind, count, start
GOAL = 2.0


def write_recording(path, megabytes):
    blocks = megabytes * 1024 * 1024 // (CHANNELS * (BLOCK_HEADER + 2 * BLOCK))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ecg = np.round(electrocardiogram() * 1000).astype(np.int16)
    records = [(b"ECG %d" % c, 0) for c in range(1, CHANNELS + 1)]
    t = np.arange(BLOCK)
    with open(path, "wb") as f:
        f.write(make_recordings.sms_header(records))
        for k in range(blocks):
            for c in range(1, CHANNELS + 1):
                samples = ecg[(k * BLOCK + t + 997 * c) % len(ecg)]
                f.write(make_recordings.sms_block(c, WAVEFORM, k * BLOCK / 1000.0, samples))
    return blocks * BLOCK


def numpy_convert(sms, smt):
    data = np.fromfile(sms, dtype=np.uint8)
    n = struct.unpack_from("<h", data, 3)[0]
    records = data[5:5 + 13 * n].reshape(n, 13)[:, :11]
    pos, size = 5 + 13 * n, len(data)
    pieces = {}
    while pos < size:
        c, kind, count = struct.unpack_from("<hhh", data, pos)
        pos += 14
        if kind == WAVEFORM:
            pieces.setdefault(c, []).append(np.frombuffer(data, "<i2", count, pos))
            pos += 2 * count
        else:
            pos += 4 * count
    chans = sorted(pieces)
    # The frames last as long as the first channel; each channel's samples
    # gathered into one row, the rows then turned into frames (numpy's
    # fastest way: a contiguous transpose, not strided column writes).
    frames = sum(len(p) for p in pieces[chans[0]])
    rows = np.zeros((len(chans), frames), "<i2")
    for i, c in enumerate(chans):
        if sum(len(p) for p in pieces[c]) == frames:
            np.concatenate(pieces[c], out=rows[i])
        else:
            col = np.concatenate(pieces[c])[:frames]
            rows[i, :len(col)] = col
    with open(smt, "wb") as f:
        f.write(b"SMT" + struct.pack("<h", len(chans)))
        f.write(records[[c - 1 for c in chans]].tobytes())
        np.ascontiguousarray(rows.T).tofile(f)
    return frames


def main():
    args = sys.argv[1:]
    runs, megabytes = 3, 200
    for flag in ("--runs", "--mb"):
        if flag in args:
            i = args.index(flag)
            value = int(args[i + 1])
            del args[i:i + 2]
            if flag == "--runs":
                runs = value
            else:
                megabytes = value
    build = args[0] if args else os.path.join(os.path.dirname(HERE), "build")
    bench = os.path.join(build, "benchmarks", "sms_convert_bench")
    if not os.path.exists(bench):
        sys.exit("no %s: build with -DZORVO_BENCHMARKS=ON" % bench)
    with tempfile.TemporaryDirectory() as tmp:
        sms = os.path.join(tmp, "bench.sms")
        ours_smt, numpy_smt = os.path.join(tmp, "ours.smt"), os.path.join(tmp, "numpy.smt")
        frames = write_recording(sms, megabytes)
        ours, theirs = [], []
        for run in range(runs):
            # Whoever runs first alternates, and each starts after the
            # other's written file is on disk, so neither pays for the
            # other's write-back.
            for side in ((0, 1) if run % 2 == 0 else (1, 0)):
                os.sync()
                if side == 0:
                    out = subprocess.run([bench, sms, ours_smt], capture_output=True, text=True,
                                         check=True).stdout
                    fields = out.split()
                    ours.append(float(fields[1]))
                    if int(fields[3]) != frames or fields[5] != "0":
                        sys.exit("conversion gave %s frames (gaps %s), expected %d" % (fields[3], fields[5], frames))
                else:
                    start = time.perf_counter()
                    np_frames = numpy_convert(sms, numpy_smt)
                    theirs.append((time.perf_counter() - start) * 1000)
                    if np_frames != frames:
                        sys.exit("numpy gave %d frames, expected %d" % (np_frames, frames))
            if run == 0 and not filecmp.cmp(ours_smt, numpy_smt, shallow=False):
                sys.exit("the SMT files differ")
            os.remove(ours_smt)
            os.remove(numpy_smt)
    o, n = statistics.median(ours), statistics.median(theirs)
    print("file        %d MB, %d waveform channels, %d frames" % (megabytes, CHANNELS, frames))
    print("numpy       %8.1f ms" % n)
    print("conversion  %8.1f ms  %.2f x numpy  (goal <= %.0f)  %s"
          % (o, o / n, GOAL, "ok" if o <= GOAL * n else "MISSED"))
    return 0 if o <= GOAL * n else 1


if __name__ == "__main__":
    sys.exit(main())
