#!/usr/bin/env python3
"""Computes the EE video timing (the record eeVideoTiming and the values it is derived from) for a
GS video mode, written plainly from the timing rules so that the emulator's own computation can be
compared with it field for field.

Usage:
  ee-video-timing.py --mode N [--progressive] [--crtc-interlaced 0|1] [--ntsc HZ] [--pal HZ]
  ee-video-timing.py --table
  ee-video-timing.py --self-test

  --mode N             gsVideoMode (0 none yet, 1 unknown, 2 NTSC, 3 PAL, 4 VESA, 5 SDTV 480p,
                       6 SDTV 576p, 7 HDTV 720p, 8 HDTV 1080i, 9 HDTV 1080p, 10 DVD NTSC,
                       11 DVD PAL, above 11 unknown)
  --progressive        the display does not alternate fields (SMODE1 CMOD is 0 or SYNCV bit 0
                       is clear); without it the display alternates fields
  --crtc-interlaced    gsCrtcInterlaced; defaults to 1 for an alternating display, 0 with
                       --progressive
  --ntsc HZ, --pal HZ  the settings FramerateNTSC and FrameratePAL (defaults 59.94 and 50.0),
                       rounded to single precision as the settings hold them
  --table              one block per case: every mode 0..12 x alternating/progressive display x
                       gsCrtcInterlaced 1/0 x the default rates and the custom rates 10, 50,
                       59.94, 60, 61.23 and 300 (each given to FramerateNTSC and FrameratePAL)
  --self-test          checks the computation against values worked out by hand, and the whole
                       table against the console's clock

Output: one block per case, blocks separated by an empty line. A block starts with a comment line
("# ...") naming the case, then one "name value" line each, integers in decimal and floating-point
values as the shortest decimal text that reads back to the same double:

  inputs         gsVideoMode gsCrtcInterlaced progressive FramerateNTSC FrameratePAL
  derived values rate fps custom scanlines frame scanline hRender hBlank extra gsBlank blank
                 render h
  the record     framesPerSecond videoMode renderCycles blankCycles gsBlankCycles
                 hsyncErrorCycles hRenderCycles hBlankCycles scanlinesPerFrame

rate is the vertical rate in Hz and fps half of it; custom is 1 when the mode's rate comes from a
setting that differs from its default. frame, scanline, hRender, hBlank, gsBlank, blank and render
are EE cycles times 10,000 (hRender and hBlank after the halving of modes without interlace); h is
the sum of the fractional parts of hRender and hBlank. FramerateNTSC and FrameratePAL are printed
as the double value of the single-precision setting.
"""

import argparse
import math
import struct
import sys

# The EE core clock is 294,912,000 Hz; lengths are kept in ten-thousandths of a cycle so that the
# fractions of a line and of a field survive until the lengths are split into whole cycles.
EE_CYCLES_PER_SECOND = 294_912_000
FIXED_ONE = 10_000
EE_CYCLES_PER_SECOND_FIXED = EE_CYCLES_PER_SECOND * FIXED_ONE

# Single-precision bit pattern of the share of a scanline that is drawn: 718 of the line's 858
# pixel clocks; the other 140 are the horizontal blank.
H_RENDER_SHARE_BITS = 0x3F563A7B

U32_MAX = 0xFFFFFFFF

MODE_NAMES = {2: "NTSC", 3: "PAL", 4: "VESA", 5: "SDTV 480p", 6: "SDTV 576p", 7: "HDTV 720p",
              8: "HDTV 1080i", 9: "HDTV 1080p", 10: "DVD NTSC", 11: "DVD PAL"}

DEFAULT_NTSC = 59.94
DEFAULT_PAL = 50.0
TABLE_MODES = range(0, 13)  # 12 stands for every value above 11
TABLE_CUSTOM_RATES = (10.0, 50.0, 59.94, 60.0, 61.23, 300.0)


def f32(value):
    """Rounds a double to the nearest single-precision value (ties to even), as a double."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def f32_from_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def is_ntsc_class(mode):
    return mode in (2, 10)


def is_pal_class(mode):
    return mode in (3, 11)


def is_interlaced_mode(mode):
    # The broadcast modes and 1080i spread a frame's lines over two fields.
    return mode in (2, 3, 8, 10, 11)


def vertical_rate(mode, progressive, ntsc, pal):
    """Fields per second (double). ntsc and pal are the single-precision settings."""
    if mode in (0, 4, 6, 7, 8, 9):
        return 60.0
    if is_ntsc_class(mode) or is_pal_class(mode):
        # An interlaced field holds 262.5 (NTSC) or 312.5 (PAL) lines; a progressive picture on
        # the same timing sends whole fields of 263 or 314 lines, so fields come less often.
        # The sum is taken in single precision with a single-precision constant.
        setting, shortening = (ntsc, -0.11) if is_ntsc_class(mode) else (pal, -0.24)
        return f32(setting + f32(shortening)) if progressive else setting
    return 59.94  # 480p and the unknown modes (a double, not a setting)


def scanlines_per_frame(mode, crtc_interlaced):
    # A frame (two fields) of NTSC has 525 lines interlaced, 526 when the CRTC is set up without
    # interlace; PAL has 625 and 628; the VESA and SDTV/720p modes run on 525, 1080 on 1125.
    if is_pal_class(mode):
        return 625 if crtc_interlaced else 628
    if mode in (4, 5, 6, 7):
        return 525
    if mode in (8, 9):
        return 1125
    return 526 - crtc_interlaced


def is_custom_rate(mode, ntsc, pal):
    if is_ntsc_class(mode):
        return ntsc != f32(DEFAULT_NTSC)
    if is_pal_class(mode):
        return pal != f32(DEFAULT_PAL)
    return False


def video_timing(mode, crtc_interlaced, progressive, ntsc, pal):
    """Returns [(name, value)]: the inputs, the derived values and the record, in output order.

    ntsc and pal must already be single-precision values."""
    pal_class = is_pal_class(mode)
    interlaced_mode = is_interlaced_mode(mode)

    rate = vertical_rate(mode, progressive, ntsc, pal)
    if not rate > 0.0 or math.isinf(rate):
        raise ValueError("the vertical rate %r Hz is not a positive finite rate" % rate)
    fps = 0.5 * rate  # a frame is two fields
    scanlines = scanlines_per_frame(mode, crtc_interlaced)

    # The frame and one frame's line in fixed point; both are 64-bit unsigned.
    frame = int(EE_CYCLES_PER_SECOND_FIXED / fps)
    scanline = frame // scanlines

    # The drawn part of a line: a single-precision product of the line length, truncated; the
    # horizontal blank is the rest of the line.
    h_render = int(f32(f32_from_bits(H_RENDER_SHARE_BITS) * f32(float(scanline))))
    h_blank = scanline - h_render
    if not interlaced_mode:
        # A mode without interlace shows all of its lines in every field, so its lines last
        # half as long as those of a mode whose frame spans two fields.
        h_render >>= 1
        h_blank >>= 1

    # A progressive field is half a line (NTSC) or one and a half lines (PAL) longer than an
    # interlaced one, and that time goes to the vertical blank.
    extra = f32((1.0 if progressive else 0.0) * (1.5 if pal_class else 0.5))
    # The GS flags the vertical blank 3.5 lines (NTSC) or 3 lines (PAL) into it; double precision.
    gs_blank = int(float(scanline) * (extra + (3.0 if pal_class else 3.5)))
    # The vertical blank lasts 22.5 lines of an NTSC field, 24.5 of a PAL field; single
    # precision. The value can pass 2^32 (PAL already does at 50 Hz), so it is 64-bit.
    blank = int(f32(f32(extra + (24.5 if pal_class else 22.5)) * f32(float(scanline))))
    # The drawn part of a field is what remains of half a frame.
    render = frame // 2 - blank

    # Whole cycles: when the fractions dropped from render and blank add up to a cycle, the
    # render part takes it, so that a field stays exactly half a frame long.
    render_cycles = render // FIXED_ONE + (1 if render % FIXED_ONE + blank % FIXED_ONE >= FIXED_ONE else 0)
    blank_cycles = blank // FIXED_ONE
    gs_blank_cycles = gs_blank // FIXED_ONE
    # The same for a line; the fraction still lost on each line, summed over the lines of one
    # field, is added to the line in progress at every field so that lines stay locked to fields.
    h = h_render % FIXED_ONE + h_blank % FIXED_ONE
    h_render_cycles = h_render // FIXED_ONE + (1 if h >= FIXED_ONE else 0)
    h_blank_cycles = h_blank // FIXED_ONE
    hsync_error_cycles = ((scanlines >> (1 if interlaced_mode else 0)) * (h % FIXED_ONE)) // FIXED_ONE

    record = [
        ("framesPerSecond", fps),
        ("videoMode", mode),
        ("renderCycles", render_cycles),
        ("blankCycles", blank_cycles),
        ("gsBlankCycles", gs_blank_cycles),
        ("hsyncErrorCycles", hsync_error_cycles),
        ("hRenderCycles", h_render_cycles),
        ("hBlankCycles", h_blank_cycles),
        ("scanlinesPerFrame", scanlines),
    ]
    for name, value in record[1:]:
        if value > U32_MAX:
            raise ValueError("%s = %d does not fit the 32-bit record field; the rate %r Hz is too low"
                             % (name, value, rate))
    return [
        ("gsVideoMode", mode),
        ("gsCrtcInterlaced", crtc_interlaced),
        ("progressive", 1 if progressive else 0),
        ("FramerateNTSC", ntsc),
        ("FrameratePAL", pal),
        ("rate", rate),
        ("fps", fps),
        ("custom", 1 if is_custom_rate(mode, ntsc, pal) else 0),
        ("scanlines", scanlines),
        ("frame", frame),
        ("scanline", scanline),
        ("hRender", h_render),
        ("hBlank", h_blank),
        ("extra", extra),
        ("gsBlank", gs_blank),
        ("blank", blank),
        ("render", render),
        ("h", h),
    ] + record


def case_title(mode, crtc_interlaced, progressive, ntsc_text, pal_text):
    name = MODE_NAMES.get(mode, "unknown")
    return "# mode %d (%s), %s display, CRTC %s, FramerateNTSC %s, FrameratePAL %s" % (
        mode, name, "progressive" if progressive else "alternating-field",
        "interlaced" if crtc_interlaced else "not interlaced", ntsc_text, pal_text)


def format_block(mode, crtc_interlaced, progressive, ntsc_setting, pal_setting):
    fields = video_timing(mode, crtc_interlaced, progressive, f32(ntsc_setting), f32(pal_setting))
    lines = [case_title(mode, crtc_interlaced, progressive, repr(ntsc_setting), repr(pal_setting))]
    for name, value in fields:
        lines.append("%s %s" % (name, repr(value) if isinstance(value, float) else str(value)))
    return "\n".join(lines)


def table_cases():
    rate_sets = [(DEFAULT_NTSC, DEFAULT_PAL)] + [(rate, rate) for rate in TABLE_CUSTOM_RATES]
    for mode in TABLE_MODES:
        for progressive in (False, True):
            for crtc_interlaced in (1, 0):
                for ntsc, pal in rate_sets:
                    yield mode, crtc_interlaced, progressive, ntsc, pal


# Worked out by hand from the rules, with exact rational arithmetic for each rounding step.
#
# NTSC, alternating display, CRTC interlaced, default rates: FramerateNTSC = 59.94 in single
# precision = 0x426FC28F = 15712911 / 2^18 = 59.939998626708984375; fps = half of it.
# frame = trunc(2949120000000 * 2^19 / 15712911) = trunc(98402404656.909) = 98402404656;
# scanline = frame / 525 = 187433151 (remainder 381). f32(scanline): ulp 16, 187433151 =
# 11714571 * 16 + 15 rounds up to 187433152. The share 0x3F563A7B = 14039675 / 2^24, so the
# product is 11714572 * 14039675 / 2^20 = (9803103 + 0.426) * 16, rounding to 156849648 = hRender;
# hBlank = 187433151 - 156849648 = 30583503 (an interlaced mode: no halving). extra = 0;
# gsBlank = trunc(187433151 * 3.5) = 656016028; blank = f32(22.5 * 187433152) = f32(4217245920),
# ulp 256: 16473616.875 * 256 rounds up to 4217245952. render = 49201202328 - 4217245952 =
# 44983956376. renderCycles = 4498395 + 1 (6376 + 5952 >= 10000) = 4498396; blankCycles 421724;
# gsBlankCycles 65601; hBlankCycles 3058; h = 9648 + 3503 = 13151 so hRenderCycles = 15684 + 1 =
# 15685; hsyncErrorCycles = (525 >> 1) * 3151 / 10000 = 825562 / 10000 = 82.
#
# NTSC, progressive display, CRTC interlaced, default rates: rate = f32(59.94f + f32(-0.11)).
# f32(-0.11) = -14763950 / 2^27; in units of 2^-18 the sum is 15712911 - 28835.84 = 15684075.16,
# so rate = 15684075 / 2^18 = 59.829998016357421875 (one unit below the single-precision 59.83).
# frame = trunc(2949120000000 * 2^19 / 15684075) = trunc(98583322673.476) = 98583322673;
# scanline = 187777757; f32 = 187777760 (11736109 * 16 + 13 rounds up); hRender = f32(11736110 *
# 14039675 / 2^20) = 9821127.07 * 16 -> 157138032; hBlank = 30639725. extra = 0.5: gsBlank =
# 187777757 * 4 = 751111028; blank = f32(23 * 187777760) = f32(4318888480), ulp 512, remainder 32
# rounds down to 4318888448 (23 lines); render = 49291661336 - 4318888448 = 44972772888.
# renderCycles = 4497277 + 1 (2888 + 8448) = 4497278; blankCycles 431888; gsBlankCycles 75111;
# hBlankCycles 3063; h = 8032 + 9725 = 17757, hRenderCycles = 15713 + 1 = 15714;
# hsyncErrorCycles = 262 * 7757 / 10000 = 2032334 / 10000 = 203.
#
# PAL, alternating display, CRTC interlaced, default rates: rate 50, fps 25, frame =
# 117964800000 exactly; scanline = frame / 625 = 188743680 exactly (and exact in single
# precision: 11796480 * 16). hRender = f32(11796480 * 14039675 / 2^20) = (9871646 + 0.484) * 16
# -> 157946336; hBlank = 30797344. gsBlank = 188743680 * 3 = 566231040; blank = 24.5 * 188743680
# = 4624220160 (= 9031680 * 512, exact), which is above 2^32; render = 58982400000 - 4624220160 =
# 54358179840. renderCycles = 5435817 + 1 (9840 + 160) = 5435818; blankCycles 462422 (together
# 5898240 = 294912000 / 50); gsBlankCycles 56623; hBlankCycles 3079; h = 6336 + 7344 = 13680,
# hRenderCycles 15795; hsyncErrorCycles = 312 * 3680 / 10000 = 114.
#
# HDTV 1080p, progressive display, CRTC not interlaced: rate 60, fps 30, frame = 98304000000;
# scanline = frame / 1125 = 87381333; f32 (ulp 8) = 87381336 (10922666.625 * 8 rounds up).
# hRender = f32(10922667 * 14039675 / 2^21) = (9140413 + 0.690) * 8 -> 73123312, hBlank =
# 14258021; a mode without interlace halves both: 36561656 and 7129010. extra = 0.5: gsBlank =
# 87381333 * 4 = 349525332; blank = f32(23 * 87381336) = f32(2009770728), ulp 128, remainder 104
# rounds up to 2009770752; render = 49152000000 - 2009770752 = 47142229248. renderCycles =
# 4714222 + 1 (9248 + 752) = 4714223; blankCycles 200977; gsBlankCycles 34952; hBlankCycles 712;
# h = 1656 + 9010 = 10666, hRenderCycles = 3656 + 1 = 3657; hsyncErrorCycles = 1125 * 666 /
# 10000 = 74.
HAND_CASES = [
    ((2, 1, False, DEFAULT_NTSC, DEFAULT_PAL), {
        "rate": 59.939998626708984375, "fps": 29.9699993133544921875, "custom": 0,
        "frame": 98402404656, "scanline": 187433151, "hRender": 156849648, "hBlank": 30583503,
        "extra": 0.0, "gsBlank": 656016028, "blank": 4217245952, "render": 44983956376, "h": 13151,
        "framesPerSecond": 29.9699993133544921875, "videoMode": 2, "renderCycles": 4498396,
        "blankCycles": 421724, "gsBlankCycles": 65601, "hsyncErrorCycles": 82,
        "hRenderCycles": 15685, "hBlankCycles": 3058, "scanlinesPerFrame": 525}),
    ((2, 1, True, DEFAULT_NTSC, DEFAULT_PAL), {
        "rate": 59.829998016357421875, "frame": 98583322673, "scanline": 187777757,
        "hRender": 157138032, "hBlank": 30639725, "extra": 0.5, "gsBlank": 751111028,
        "blank": 4318888448, "render": 44972772888, "h": 17757, "renderCycles": 4497278,
        "blankCycles": 431888, "gsBlankCycles": 75111, "hsyncErrorCycles": 203,
        "hRenderCycles": 15714, "hBlankCycles": 3063, "scanlinesPerFrame": 525}),
    ((3, 1, False, DEFAULT_NTSC, DEFAULT_PAL), {
        "rate": 50.0, "fps": 25.0, "custom": 0, "frame": 117964800000, "scanline": 188743680,
        "hRender": 157946336, "hBlank": 30797344, "gsBlank": 566231040, "blank": 4624220160,
        "render": 54358179840, "h": 13680, "framesPerSecond": 25.0, "videoMode": 3,
        "renderCycles": 5435818, "blankCycles": 462422, "gsBlankCycles": 56623,
        "hsyncErrorCycles": 114, "hRenderCycles": 15795, "hBlankCycles": 3079,
        "scanlinesPerFrame": 625}),
    ((9, 0, True, DEFAULT_NTSC, DEFAULT_PAL), {
        "rate": 60.0, "fps": 30.0, "frame": 98304000000, "scanline": 87381333,
        "hRender": 36561656, "hBlank": 7129010, "extra": 0.5, "gsBlank": 349525332,
        "blank": 2009770752, "render": 47142229248, "h": 10666, "renderCycles": 4714223,
        "blankCycles": 200977, "gsBlankCycles": 34952, "hsyncErrorCycles": 74,
        "hRenderCycles": 3657, "hBlankCycles": 712, "scanlinesPerFrame": 1125}),
]

# Settings that the rate rules single out: (mode, progressive, FramerateNTSC, FrameratePAL) and
# the vertical rate and custom flag they give.
RATE_CASES = [
    ((3, True, DEFAULT_NTSC, DEFAULT_PAL), 49.7599983215332031250, 0),  # 0x42470A3D
    ((10, False, 60.0, DEFAULT_PAL), 60.0, 1),
    ((11, False, DEFAULT_NTSC, 59.94), 59.939998626708984375, 1),
    ((2, False, DEFAULT_NTSC, 61.23), 59.939998626708984375, 0),  # PAL setting leaves NTSC alone
    ((5, True, 61.23, 61.23), 59.94, 0),
    ((12, False, 61.23, 61.23), 59.94, 0),
    ((0, True, 61.23, 61.23), 60.0, 0),
]


def self_test():
    failures = []
    checks = 0

    def expect(what, got, want):
        nonlocal checks
        checks += 1
        if got != want:
            failures.append("%s: got %r, expected %r" % (what, got, want))

    expect("share of a line drawn (718/858 in single precision)",
           struct.unpack("<I", struct.pack("<f", 718 / 858))[0], H_RENDER_SHARE_BITS)

    for (mode, crtc, progressive, ntsc, pal), want in HAND_CASES:
        got = dict(video_timing(mode, crtc, progressive, f32(ntsc), f32(pal)))
        for name, value in want.items():
            expect("mode %d crtc %d progressive %d: %s" % (mode, crtc, progressive, name),
                   got[name], value)

    for (mode, progressive, ntsc, pal), rate, custom in RATE_CASES:
        got = dict(video_timing(mode, 1, progressive, f32(ntsc), f32(pal)))
        expect("mode %d progressive %d rate" % (mode, progressive), got["rate"], rate)
        expect("mode %d progressive %d custom" % (mode, progressive), got["custom"], custom)

    # Over the whole table: a field (render + blank) is the clock over the field rate to within
    # the cycle lost by truncation, and the GS flag falls inside the blank.
    for mode, crtc, progressive, ntsc, pal in table_cases():
        got = dict(video_timing(mode, crtc, progressive, f32(ntsc), f32(pal)))
        what = case_title(mode, crtc, progressive, repr(ntsc), repr(pal))
        field = got["renderCycles"] + got["blankCycles"]
        expect(what + ": field length against the clock",
               abs(field - EE_CYCLES_PER_SECOND / got["rate"]) < 1.0, True)
        expect(what + ": GS blank point inside the blank",
               0 < got["gsBlankCycles"] < got["blankCycles"], True)

    for message in failures:
        print("FAIL: " + message, file=sys.stderr)
    if failures:
        return 1
    print("ee-video-timing: self-test passed (%d checks)" % checks)
    return 0


def parse_rate(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError("not a number: %r" % text)
    try:
        single = f32(value)
    except OverflowError:
        single = math.inf
    if not (single > 0.0 and math.isfinite(single)):
        raise argparse.ArgumentTypeError("not a positive single-precision rate: %r" % text)
    return value


def parse_mode(text):
    try:
        value = int(text, 0)
    except ValueError:
        raise argparse.ArgumentTypeError("not an integer: %r" % text)
    if not 0 <= value <= U32_MAX:
        raise argparse.ArgumentTypeError("not a 32-bit unsigned mode: %r" % text)
    return value


def main():
    parser = argparse.ArgumentParser(
        description="Computes the EE video timing of a GS video mode.",
        epilog="See the head of this file for the output format.")
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--mode", type=parse_mode, help="gsVideoMode")
    action.add_argument("--table", action="store_true", help="every mode, scan and rate case")
    action.add_argument("--self-test", action="store_true", help="check against hand-worked values")
    parser.add_argument("--progressive", action="store_true",
                        help="the display does not alternate fields")
    parser.add_argument("--crtc-interlaced", type=int, choices=(0, 1),
                        help="gsCrtcInterlaced (default: 0 with --progressive, else 1)")
    parser.add_argument("--ntsc", type=parse_rate, default=DEFAULT_NTSC, help="FramerateNTSC in Hz")
    parser.add_argument("--pal", type=parse_rate, default=DEFAULT_PAL, help="FrameratePAL in Hz")
    args = parser.parse_args()

    if args.self_test:
        return self_test()
    if args.table:
        print("\n\n".join(format_block(*case) for case in table_cases()))
        return 0
    crtc = args.crtc_interlaced
    if crtc is None:
        crtc = 0 if args.progressive else 1
    try:
        print(format_block(args.mode, crtc, args.progressive, args.ntsc, args.pal))
    except ValueError as error:
        print("ee-video-timing: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
