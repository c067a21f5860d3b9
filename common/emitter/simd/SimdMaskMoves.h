#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Registers.h"

// Moves of a 16-byte four-lane value between memory and an XMM register, or between two
// registers, that touch only the lanes of a mask: x = 8, y = 4, z = 2, w = 1 (x at byte 0 and in
// element 0). In lane-x form a single-lane value sits in element 0 rather than in its own element.

// A single lane arrives in element 0 with the other elements zero; any other mask loads all 16
// bytes.
void mVULoadByMask(x86Emitter::RegOperand dest, const x86Emitter::MemOperand& src, int xyzw);
// Masks 0 and 15 store all 16 bytes. Single lanes outside lane-x form, and y with z, shuffle the
// source register.
void mVUStoreByMask(x86Emitter::RegOperand src, const x86Emitter::MemOperand& dest, int xyzw, bool laneXForm);
// Nothing for mask 0 or the same register.
void mVUBlendByMask(x86Emitter::RegOperand dest, x86Emitter::RegOperand src, int xyzw, bool laneXForm);
