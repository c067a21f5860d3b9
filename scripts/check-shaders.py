#!/usr/bin/env python3
"""Compiles every variant of the Vulkan back end's shaders with glslangValidator and checks the
SPIR-V with spirv-val, the way the device builds them: the version line, the stage macro, the
renamed entry point, then the variant's macros and the file's text.

Usage: scripts/check-shaders.py [resources folder]  (default: resources/ of this checkout)
Exits non-zero and prints the failing variants when any does not compile or validate.
"""
import concurrent.futures
import os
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


def source(text, stage_macro, rename=None):
    head = "#version 460 core\n#define %s 1\n" % stage_macro
    if rename:
        head += "#define %s main\n" % rename
    return head + text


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


def check(index, name, stage, text, tmp):
    """Compiles and validates one variant; the failure text, or None."""
    src = os.path.join(tmp, "shader%d.%s" % (index, stage))
    spv = os.path.join(tmp, "shader%d.spv" % index)
    with open(src, "w", encoding="utf-8") as f:
        f.write(text)
    compiled = subprocess.run(["glslangValidator", "-V", "--target-env", "vulkan1.1", "-o", spv, src],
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
