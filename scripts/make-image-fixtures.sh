#!/usr/bin/env bash
# Makes the image files the image tests read, with ImageMagick, from one small picture with
# colour gradients and a gradient of transparency. Beside each file X it writes X.rgba: the
# pixels as ImageMagick reads them, 8-bit R, G, B, A, top row first.
# Usage: scripts/make-image-fixtures.sh <output-dir>
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

# Odd sizes, so that BMP rows need padding and 4-bit rows end in the middle of a byte.
convert -size 23x17 xc: -sparse-color bilinear '0,0 red 22,0 lime 0,16 blue 22,16 yellow' \
  \( -size 23x17 gradient:white-black \) -alpha off -compose copy_opacity -composite base.png

# derive <format:file> <options...>: converts the base picture with the options into the file.
derive() {
  local target=$1
  shift
  convert base.png "$@" "$target"
}

# PNG in each colour type, bit depth and interlacing.
derive PNG32:png-rgba8.png
derive PNG24:png-rgb8.png -alpha off
derive PNG64:png-rgba16.png -depth 16
derive png-grey8.png -alpha off -colorspace Gray -depth 8 -define png:color-type=0
derive png-grey16.png -alpha off -colorspace Gray -depth 16 -define png:color-type=0
derive png-grey1.png -alpha off -colorspace Gray -threshold 50% -depth 1 -define png:color-type=0 -define png:bit-depth=1
derive png-greyalpha.png -colorspace Gray -depth 8 -define png:color-type=4
derive PNG8:png-palette.png -alpha off -colors 40
derive PNG8:png-palette-trns.png -channel A -threshold 50% +channel -colors 40
derive PNG32:png-interlaced.png -interlace PNG

# JPEG: baseline, progressive, and greyscale (which the loader refuses).
derive jpeg-baseline.jpg -alpha off -quality 90
derive jpeg-progressive.jpg -alpha off -quality 90 -interlace JPEG
derive jpeg-grey.jpg -alpha off -colorspace Gray -quality 90

# WebP, lossless (with alpha) and lossy.
derive webp-lossless.webp -define webp:lossless=true
derive webp-lossy.webp -alpha off -quality 80

# BMP with a 40-byte header (24-bit, 32-bit, 8-bit, 4-bit, 1-bit black and white and in two
# colours, RLE8, 16-bit bit fields) and with a 124-byte header (32-bit bit fields with alpha,
# 16-bit with an alpha mask).
derive BMP3:bmp3-24.bmp -alpha off -type TrueColor
derive BMP3:bmp3-32.bmp -define bmp3:alpha=true
derive BMP3:bmp3-8.bmp -alpha off -type Palette -compress None
derive BMP3:bmp3-4.bmp -alpha off -colors 16 -type Palette -compress None
derive BMP3:bmp3-1.bmp -alpha off -threshold 50% -type Bilevel -compress None
derive BMP3:bmp3-1-colour.bmp -alpha off -colors 2 -type Palette -compress None
derive BMP3:bmp3-rle8.bmp -alpha off -type Palette -compress RLE
derive BMP3:bmp3-565.bmp -alpha off -define bmp:subtype=RGB565
derive BMP:bmp5-32.bmp
derive BMP:bmp5-4444.bmp -define bmp:subtype=ARGB4444

for f in *.png *.jpg *.webp *.bmp; do
  [ "$f" = base.png ] && continue
  convert "$f" -depth 8 "rgba:$f.rgba"
done

