"""Signal files of the workbench pipeline, for the node scripts Zorvo generates.

A signal file starts with a 19-byte header: a length byte and 8 characters
("JEB-poly"), a signed 16-bit version, a 32-bit channel count and a 32-bit
sample frequency in hertz, all little-endian. Frames follow, one sample per
channel each: 32-bit integers in version 8, 64-bit floats in every other
version.
"""
import os
import struct
import tempfile

import numpy
from numpy import vstack

__all__ = ['Read_Signal_File_Ext', 'Write_Signal_File_Ext', 'Extend_Last_Dim', 'vstack']

_HEADER = struct.Struct('<B8shii')


def Read_Signal_File_Ext(path):
    """The channels of a signal file as rows of a float64 array, and the frequency."""
    with open(path, 'rb') as f:
        head = f.read(_HEADER.size)
        if len(head) < _HEADER.size:
            raise ValueError('%s: shorter than a signal file header' % path)
        _, _, version, channels, frequency = _HEADER.unpack(head)
        if channels < 1:
            raise ValueError('%s: no channels' % path)
        dtype = '<i4' if version == 8 else '<f8'
        data = numpy.fromfile(f, dtype=dtype)
    frames = data.size // channels
    data = data[:frames * channels].reshape(frames, channels).T.astype(numpy.float64)
    return data, frequency


def Write_Signal_File_Ext(rows, frequency, path):
    """Writes the rows as channels of a version 7 file (float64, nothing rounded).

    The file is written beside its final name and renamed, so an interrupted
    run never leaves half a file.
    """
    data = numpy.atleast_2d(numpy.asarray(rows, dtype=numpy.float64))
    channels = data.shape[0]
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(dir=folder, prefix='.sigtmp')
    try:
        # mkstemp makes the file 0600: a replaced file keeps its mode, a new
        # one gets 0666 less the umask, as any other program's file would.
        os.fchmod(fd, _mode_for(path))
        with os.fdopen(fd, 'wb') as f:
            f.write(_HEADER.pack(8, b'JEB-poly', 7, channels, int(frequency)))
            f.write(numpy.ascontiguousarray(data.T).astype('<f8').tobytes())
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def _umask():
    """The process's umask, read without changing it (other threads may be
    creating files meanwhile)."""
    try:
        with open('/proc/self/status') as status:
            for line in status:
                if line.startswith('Umask:'):
                    return int(line.split()[1], 8)
    except (OSError, ValueError):
        pass
    return 0o022


def _mode_for(path):
    """The mode the written file gets."""
    try:
        return os.stat(path).st_mode & 0o7777
    except OSError:
        return 0o666 & ~_umask()


def Extend_Last_Dim(x, n):
    """x lengthened along its last dimension to n, repeating its last value."""
    x = numpy.asarray(x, dtype=numpy.float64)
    if x.ndim == 0:
        x = x.reshape(1)
    missing = int(n) - x.shape[-1]
    if missing <= 0:
        return x
    pad = [(0, 0)] * (x.ndim - 1) + [(0, missing)]
    if x.shape[-1] == 0:
        return numpy.pad(x, pad)
    return numpy.pad(x, pad, mode='edge')
