#!/usr/bin/env python3
"""Compiles every variant of the Vulkan back end's utility shaders, and a wide sample of the
hardware-draw shader's vertex and pixel keys, with glslangValidator and checks the SPIR-V with
spirv-val, the way the device builds them: the device's header, the stage macro, the renamed entry
point or the key's macros, then the file's text. Includes are resolved as the device's compiler
resolves them: the text counts as a file of shaders/vulkan/, and an included file's own includes
resolve against its folder.

Usage: scripts/check-shaders.py [resources folder]  (default: resources/ of this checkout)
Exits non-zero and prints the failing variants when any does not compile or validate.
"""
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources")

# Conversion shaders by value: macro name and entry point.
CONVERT = [
    ("COPY", "ps_copy"), ("DEPTH_COPY", "ps_depth_copy"), ("RGB5A1_TO_16_BITS", "ps_convert_rgb5a1_16bits"),
    ("DATM_1", "ps_datm1"), ("DATM_0", "ps_datm0"), ("DATM_1_RTA_CORRECTION", "ps_datm1_rta_correction"),
    ("DATM_0_RTA_CORRECTION", "ps_datm0_rta_correction"), ("COLCLIP_INIT", "ps_colclip_init"),
    ("COLCLIP_RESOLVE", "ps_colclip_resolve"), ("RTA_CORRECTION", "ps_rta_correction"),
    ("RTA_DECORRECTION", "ps_rta_decorrection"), ("TRANSPARENCY_FILTER", "ps_filter_transparency"),
    ("DEPTH32_TO_16_BITS", "ps_convert_depth32_32bits"), ("DEPTH32_TO_32_BITS", "ps_convert_depth32_32bits"),
    ("DEPTH32_TO_RGBA8", "ps_convert_depth32_rgba8"), ("DEPTH32_TO_RGB8", "ps_convert_depth32_rgba8"),
    ("DEPTH16_TO_RGB5A1", "ps_convert_depth16_rgb5a1"), ("RGBA8_TO_DEPTH32", "ps_convert_rgba8_depth32"),
    ("RGBA8_TO_DEPTH24", "ps_convert_rgba8_depth24"), ("RGBA8_TO_DEPTH16", "ps_convert_rgba8_depth16"),
    ("RGB5A1_TO_DEPTH16", "ps_convert_rgb5a1_depth16"), ("DEPTH32_TO_DEPTH24", "ps_convert_depth32_depth24"),
    ("DOWNSAMPLE_COPY", "ps_downsample_copy"), ("RGBA_TO_8I", "ps_convert_rgba_8i"),
    ("RGB5A1_TO_8I", "ps_convert_rgb5a1_8i"), ("CLUT_4", "ps_convert_clut_4"), ("CLUT_8", "ps_convert_clut_8"),
    ("YUV", "ps_yuv"),
]
DISPLAY = ["ps_copy", "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular", "ps_filter_complex",
           "ps_filter_lottes", "ps_4x_rgss", "ps_automagical_supersampling"]

DATM = {3, 4, 5, 6}
INTEGER_OUTPUT = {2, 12, 13}
FLOAT32_INPUT = {1, 12, 13, 14, 15, 16, 21}
FLOAT32_OUTPUT = {1, 17, 18, 19, 20, 21}


def convert_keys():
    """(shader, depth target, bilinear) of every conversion pipeline; write masks change no code."""
    keys = [(1, 0, 0), (1, 1, 0)] + [(s, 0, 0) for s in range(2, 17) if s != 9]
    for s in range(17, 21):
        keys += [(s, d, b) for b in (0, 1) for d in (0, 1)]
    keys += [(21, 0, 0), (21, 1, 0)] + [(s, 0, 0) for s in range(22, 28)] + [(0, 0, 0), (9, 0, 0)]
    return keys


def read(path):
    with open(os.path.join(RESOURCES, path), encoding="utf-8") as f:
        return f.read()


# The device header: version and extensions, then how the target is read in its own pass. The
# device's compiler turns the include directive on by itself; this one needs it asked for.
HEADER = ("#version 460 core\n#extension GL_EXT_samplerless_texture_functions : require\n"
          "#extension GL_GOOGLE_include_directive : require\n")
FEEDBACK_HEADERS = {
    "input attachments": "",
    "no texture barrier": "#define DISABLE_TEXTURE_BARRIER 1\n",
    "feedback-loop layout": "#define HAS_FEEDBACK_LOOP_LAYOUT 1\n",
}
INTERLOCK = ("#extension GL_ARB_fragment_shader_interlock : require\n"
             "#extension GL_ARB_shader_image_load_store : require\n")


def source(text, stage_macro, rename=None, feedback=""):
    head = HEADER + feedback + "#define %s 1\n" % stage_macro
    if rename:
        head += "#define %s main\n" % rename
    return head + text


# The hardware-draw keys: macro name and number of values, in the order the device writes them.
VS_MACROS = [("VS_TME", 2), ("VS_FST", 2), ("VS_IIP", 2), ("VS_ZELT_SNAP", 2), ("VS_POINT_SIZE", 2),
             ("VS_EXPAND", 6), ("VS_PROVOKING_VERTEX_LAST", 2)]
PS_MACROS = [
    ("PS_FST", 2), ("PS_WMS", 4), ("PS_WMT", 4), ("PS_ADJS", 2), ("PS_ADJT", 2), ("PS_AEM_FMT", 3), ("PS_PAL_FMT", 4),
    ("PS_DST_FMT", 3), ("PS_DEPTH_FMT", 4), ("PS_CHANNEL_FETCH", 7), ("PS_URBAN_CHAOS_HLE", 2),
    ("PS_TALES_OF_ABYSS_HLE", 2), ("PS_AEM", 2), ("PS_TFX", 5), ("PS_TCC", 2), ("PS_ATST", 5), ("PS_AFAIL", 6),
    ("PS_FOG", 2), ("PS_BLEND_HW", 7), ("PS_A_MASKED", 2), ("PS_FBA", 2), ("PS_LTF", 2), ("PS_SPRITE_COV", 2),
    ("PS_AUTOMATIC_LOD", 2), ("PS_MANUAL_LOD", 2), ("PS_COLCLIP", 2), ("PS_DATE", 7), ("PS_TCOFFSETHACK", 2),
    ("PS_REGION_RECT", 2), ("PS_BLEND_A", 3), ("PS_BLEND_B", 3), ("PS_BLEND_C", 3), ("PS_BLEND_D", 3),
    ("PS_BLEND_MIX", 3), ("PS_ROUND_INV", 2), ("PS_FIXED_ONE_A", 2), ("PS_IIP", 2), ("PS_SHUFFLE", 2),
    ("PS_SHUFFLE_SAME", 2), ("PS_PROCESS_BA", 4), ("PS_PROCESS_RG", 4), ("PS_SHUFFLE_ACROSS", 2),
    ("PS_READ16_SRC", 2), ("PS_WRITE_RG", 2), ("PS_FBMASK", 2), ("PS_COLCLIP_HW", 2), ("PS_RTA_CORRECTION", 2),
    ("PS_RTA_SRC_CORRECTION", 2), ("PS_DITHER", 4), ("PS_DITHER_ADJUST", 2), ("PS_ZCLAMP", 2), ("PS_ZFLOOR", 2),
    ("PS_PABE", 2), ("PS_SCANMSK", 4), ("PS_TEX_IS_FB", 2), ("PS_NO_COLOR", 2), ("PS_NO_COLOR1", 2),
    ("PS_ZTST", 4), ("PS_AA1", 4), ("PS_ABE", 2), ("PS_ANISOTROPIC_FILTERING", 17), ("PS_ROV_COLOR", 2),
    ("PS_ROV_DEPTH", 3),
]
# Date 4 is no mode; anisotropy levels other than off, 1 and 16 compile the same code.
PS_SKIP = {("PS_DATE", 4)} | {("PS_ANISOTROPIC_FILTERING", v) for v in range(2, 16)}
# Named pixel keys the tests draw with, on top of the sample (unnamed macros are 0, PS_TFX is 4).
PS_NAMED = [
    {},
    {"PS_TFX": 0, "PS_TCC": 1, "PS_FST": 1},
    {"PS_TFX": 1, "PS_TCC": 1, "PS_LTF": 1, "PS_PAL_FMT": 3},
    {"PS_BLEND_A": 0, "PS_BLEND_B": 1, "PS_BLEND_C": 0, "PS_BLEND_D": 1},
    {"PS_BLEND_A": 0, "PS_BLEND_B": 2, "PS_BLEND_C": 0, "PS_BLEND_D": 2, "PS_BLEND_MIX": 1, "PS_NO_COLOR1": 0},
    {"PS_ATST": 2, "PS_AFAIL": 0}, {"PS_ATST": 1, "PS_AFAIL": 3}, {"PS_ATST": 4, "PS_AFAIL": 2},
    {"PS_DATE": 1}, {"PS_DATE": 2}, {"PS_DATE": 3}, {"PS_DATE": 5}, {"PS_DATE": 6, "PS_RTA_CORRECTION": 1},
    {"PS_DST_FMT": 2, "PS_DITHER": 1, "PS_FBA": 1}, {"PS_COLCLIP_HW": 1}, {"PS_COLCLIP": 1, "PS_PABE": 1},
    {"PS_FOG": 1, "PS_TFX": 0, "PS_IIP": 1}, {"PS_FBMASK": 1}, {"PS_ZTST": 2, "PS_ZCLAMP": 1, "PS_ZFLOOR": 1},
    {"PS_DATE": 6, "PS_SHUFFLE": 1, "PS_SHUFFLE_ACROSS": 1, "PS_PROCESS_RG": 3, "PS_PROCESS_BA": 2, "PS_WRITE_RG": 1},
]


def tfx_vertex_keys():
    """Every expansion with and without texture coordinates in both forms, the point size, the
    snap, and flat colour with both provoking vertices where the shader chooses it."""
    keys = []
    for expand in range(6):
        for tme, fst in ((0, 0), (1, 0), (1, 1)):
            keys.append({"VS_EXPAND": expand, "VS_TME": tme, "VS_FST": fst, "VS_ZELT_SNAP": int(expand == 3),
                         "VS_POINT_SIZE": int(expand == 0 and tme == 0)})
    keys += [{"VS_EXPAND": 5, "VS_IIP": iip, "VS_PROVOKING_VERTEX_LAST": last} for iip in (0, 1) for last in (0, 1)]
    return keys


def tfx_pixel_keys():
    """The named keys; every value of every macro, six macros of different names at a time on a
    textured, blended base; and random keys from a fixed seed."""
    keys = [dict(k) for k in PS_NAMED]
    base = {"PS_TFX": 0, "PS_TCC": 1, "PS_BLEND_A": 0, "PS_BLEND_B": 1, "PS_BLEND_C": 0, "PS_BLEND_D": 1}
    pending = [(name, value) for name, count in PS_MACROS for value in range(count)
               if (name, value) not in PS_SKIP and not (name in base and value == base[name])]
    random.Random(7).shuffle(pending)
    while pending:
        key = dict(base)
        names = set()
        for pair in list(pending):
            if pair[0] not in names:
                names.add(pair[0])
                key[pair[0]] = pair[1]
                pending.remove(pair)
                if len(names) == 6:
                    break
        keys.append(key)
    rng = random.Random(23)
    for _ in range(10):
        key = {}
        for name, count in PS_MACROS:
            # Mostly off, so that the features meet in small groups.
            if rng.random() < 0.15:
                value = rng.randrange(count)
                if (name, value) not in PS_SKIP:
                    key[name] = value
        keys.append(key)
    return keys


def tfx_text(stage_macro, macros, key, feedback):
    defines = "".join("#define %s %d\n" % (name, key.get(name, 4 if name == "PS_TFX" else 0))
                      for name, _ in macros)
    rov = key.get("PS_ROV_COLOR", 0) or key.get("PS_ROV_DEPTH", 0)
    head = HEADER + (INTERLOCK if rov else "") + feedback + "#define %s 1\n" % stage_macro
    return head + defines


def tfx_variants():
    tfx = read("shaders/vulkan/tfx.glsl")
    for key in tfx_vertex_keys():
        name = " ".join("%s=%d" % kv for kv in sorted(key.items()))
        yield "tfx.glsl vertex " + name, "vert", tfx_text("VERTEX_SHADER", VS_MACROS, key, "") + tfx
    headers = list(FEEDBACK_HEADERS.items())
    for i, key in enumerate(tfx_pixel_keys()):
        label, feedback = headers[i % len(headers)]
        name = " ".join("%s=%d" % kv for kv in sorted(key.items()))
        yield "tfx.glsl pixel (%s) %s" % (label, name), "frag", tfx_text("FRAGMENT_SHADER", PS_MACROS, key,
                                                                         feedback) + tfx


def variants():
    convert = read("shaders/vulkan/convert.glsl")
    yield "convert.glsl vertex", "vert", source(convert, "VERTEX_SHADER")
    for shader, depth, biln in convert_keys():
        macro, entry = CONVERT[shader]
        flags = [("HAS_BILN", biln), ("HAS_STENCIL_OUTPUT", shader in DATM), ("HAS_INTEGER_OUTPUT", shader in INTEGER_OUTPUT),
                 ("HAS_DEPTH_OUTPUT", depth), ("HAS_FLOAT32_INPUT", shader in FLOAT32_INPUT),
                 ("HAS_FLOAT32_OUTPUT", shader in FLOAT32_OUTPUT)]
        text = "".join("#define %s %d\n" % (name, int(bool(value))) for name, value in flags)
        text += "#define %s 1\n" % macro + convert
        yield "convert.glsl %s depth=%d biln=%d" % (macro, depth, biln), "frag", source(text, "FRAGMENT_SHADER", entry)
    for n in range(4):
        entry = "ps_primid_image_init_%d" % n
        yield "convert.glsl " + entry, "frag", source(convert, "FRAGMENT_SHADER", entry)

    present = read("shaders/vulkan/present.glsl")
    yield "present.glsl vertex", "vert", source(present, "VERTEX_SHADER")
    for entry in DISPLAY:
        yield "present.glsl " + entry, "frag", source(present, "FRAGMENT_SHADER", entry)
    for name, count in (("interlace.glsl", 5), ("merge.glsl", 2)):
        text = read("shaders/vulkan/" + name)
        yield name + " vertex", "vert", source(text, "VERTEX_SHADER")
        for n in range(count):
            yield "%s ps_main%d" % (name, n), "frag", source(text, "FRAGMENT_SHADER", "ps_main%d" % n)
    shadeboost = read("shaders/vulkan/shadeboost.glsl")
    yield "shadeboost.glsl vertex", "vert", source(shadeboost, "VERTEX_SHADER")
    yield "shadeboost.glsl fragment", "frag", source(shadeboost, "FRAGMENT_SHADER")
    yield "fxaa.fx", "frag", source("#define FXAA_GLSL_VK 1\n" + read("shaders/common/fxaa.fx"), "FRAGMENT_SHADER",
                                    "ps_main")
    cas = read("shaders/vulkan/cas.glsl")
    cas = cas.replace('#include "ffx_a.h"', read("shaders/common/ffx_a.h"))
    cas = cas.replace('#include "ffx_cas.h"', read("shaders/common/ffx_cas.h"))
    yield "cas.glsl", "comp", "#version 460 core\n" + cas
    imgui = read("shaders/vulkan/imgui.glsl")
    yield "imgui.glsl vs_main", "vert", source(imgui, "VERTEX_SHADER", "vs_main")
    yield "imgui.glsl ps_main", "frag", source(imgui, "FRAGMENT_SHADER", "ps_main")
    yield from tfx_variants()


def check(index, name, stage, text, tmp):
    """Compiles and validates one variant; the failure text, or None."""
    src = os.path.join(tmp, "shader%d.%s" % (index, stage))
    spv = os.path.join(tmp, "shader%d.spv" % index)
    with open(src, "w", encoding="utf-8") as f:
        f.write(text)
    # The variant is written elsewhere, so its includes are found through the search path.
    include_dir = "-I" + os.path.join(RESOURCES, "shaders", "vulkan")
    compiled = subprocess.run(["glslangValidator", "-V", "--target-env", "vulkan1.1", include_dir, "-o", spv, src],
                              capture_output=True, text=True)
    if compiled.returncode != 0:
        return "%s: compile failed\n%s" % (name, compiled.stdout + compiled.stderr)
    valid = subprocess.run(["spirv-val", "--target-env", "vulkan1.1", spv], capture_output=True, text=True)
    if valid.returncode != 0:
        return "%s: spirv-val failed\n%s" % (name, valid.stdout + valid.stderr)
    return None


def main():
    with tempfile.TemporaryDirectory() as tmp:
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
            results = list(pool.map(lambda job: check(job[0], *job[1], tmp), enumerate(variants())))
    failures = [r for r in results if r]
    for failure in failures:
        print(failure)
    print("%d passed, %d failed" % (len(results) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
