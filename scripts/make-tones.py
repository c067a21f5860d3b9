#!/usr/bin/python3
"""Writes short generated tones as PCM WAV files (Python's wave module).

Usage: make-tones.py achievements FOLDER
           the achievement sounds the UI plays: FOLDER/sounds/achievements/{message,unlock,lbsubmit}.wav
       make-tones.py fixtures FOLDER
           the sound tests' files, each FOLDER/NAME.wav with its sample frames alone in FOLDER/NAME.raw
The output is the same on every run.
"""
import math
import os
import struct
import sys
import wave

ATTACK_SECONDS = 0.005


def notes(frequencies, note_seconds, rate, amplitude):
    """Notes one after another as samples in [-1, 1], each with a short rise and a decay to silence."""
    count = int(note_seconds * rate)
    attack = max(1, int(ATTACK_SECONDS * rate))
    samples = []
    for frequency in frequencies:
        for i in range(count):
            envelope = min(1.0, i / attack) * (1.0 - i / count) ** 2
            samples.append(amplitude * envelope * math.sin(2 * math.pi * frequency * i / rate))
    return samples


def encode(value, bits):
    if bits == 8:
        return struct.pack('<B', 128 + round(value * 127))
    return struct.pack('<h', round(value * 32767))


def frames(channels, bits):
    """Interleaves the channels' samples into the bytes of the file's sample frames."""
    length = max(len(c) for c in channels)
    padded = [c + [0.0] * (length - len(c)) for c in channels]
    return b''.join(encode(c[i], bits) for i in range(length) for c in padded)


def write(path, channels, rate, bits):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = frames(channels, bits)
    with wave.open(path, 'wb') as out:
        out.setnchannels(len(channels))
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        out.writeframes(data)
    return data


# Name: (notes in Hz, seconds per note). Mono, 16 bits, 44100 Hz.
ACHIEVEMENT_SOUNDS = {
    'message': ([880.0, 1174.66], 0.12),
    'unlock': ([523.25, 659.25, 783.99, 1046.5], 0.09),
    'lbsubmit': ([783.99, 587.33], 0.12),
}

# Name: (rate, bits, one list of notes per channel, seconds per note).
FIXTURES = {
    'tone-u8-mono-11025': (11025, 8, [[440.0, 660.0]], 0.1),
    'tone-s16-mono-22050': (22050, 16, [[523.25, 392.0]], 0.1),
    'tone-s16-stereo-48000': (48000, 16, [[587.33], [880.0, 1318.5]], 0.1),
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('achievements', 'fixtures'):
        sys.exit(__doc__)
    kind, folder = sys.argv[1:]
    if kind == 'achievements':
        for name, (frequencies, seconds) in ACHIEVEMENT_SOUNDS.items():
            path = os.path.join(folder, 'sounds', 'achievements', name + '.wav')
            write(path, [notes(frequencies, seconds, 44100, 0.5)], 44100, 16)
        return
    for name, (rate, bits, channels, seconds) in FIXTURES.items():
        data = write(os.path.join(folder, name + '.wav'),
                     [notes(c, seconds, rate, 0.8) for c in channels], rate, bits)
        with open(os.path.join(folder, name + '.raw'), 'wb') as raw:
            raw.write(data)


if __name__ == '__main__':
    main()
