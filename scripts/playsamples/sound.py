"""Reading the game's sound as SDL's disk audio driver writes it: 16-bit stereo, 44100 frames a
second. The sample tree's effects are tones of their own pitch, 0.15 s long, so a tone's strongest
level over stretches of 0.19 s tells whether its effect played."""

import numpy as np

RATE, N = 44100, 8192
# The level above which a tone counts as heard.
HEARD = 1500


def levels(path, start, end, freqs):
    """The peak of the sound between two byte offsets (an end of 0: the file's end), and for each
    frequency its strongest level in any stretch of N frames."""
    try:
        frames = np.memmap(path, dtype='<i2', mode='r').reshape(-1, 2)
    except (FileNotFoundError, ValueError):  # nothing written yet
        return 0, [0 for _ in freqs]
    frames = frames[start // 4:end // 4 if end > 0 else len(frames)]
    left = frames[:, 0].astype(np.float64)
    window = np.hanning(N)
    waves = np.exp(-2j * np.pi * np.outer(np.arange(N), freqs) / RATE)
    best = np.zeros(len(freqs))
    hop = N // 2
    for first in range(0, max(0, len(left) - N + 1), hop * 256):
        block = left[first:first + hop * 256 + N]
        count = (len(block) - N) // hop + 1
        if count <= 0:
            break
        stretches = np.lib.stride_tricks.sliding_window_view(block, N)[::hop][:count] * window
        found = np.abs(stretches @ waves) / (window.sum() / 2)
        best = np.maximum(best, found.max(axis=0))
    peak = int(np.abs(frames).max()) if len(frames) else 0
    return peak, [int(level) for level in best]
