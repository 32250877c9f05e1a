#pragma once
// The picture transition the host animates picture changes with. For a progress from 0 to 1, Blend
// composes the destination from the old picture (source 0) and the new one (source 1): the picture is cut
// into horizontal slices of "Slice" rows, the new picture rolls into each slice row by row, and the slices
// start one after another, "Delay" rows of progress apart, the last slice in memory first.
//
// Pictures are 24-bit pixel rows padded to a multiple of 4 bytes, row 0 first in memory, owned by the
// caller, who keeps them alive while they are set. The settings are one set for the whole process; nothing
// is allocated. Call order: both sources, the destination, parameters if any, then Blend per frame.

#include <cstdint>

extern "C" {

void SetSource0(void* pixels, int32_t width, int32_t height);
void SetSource1(void* pixels, int32_t width, int32_t height);
// Also fixes the rows composed: the least of this height and the heights of the two sources set so far.
void SetDestination(void* pixels, int32_t width, int32_t height);
// "Slice": rows per slice (30 at start). "Delay": thousandths of a row between neighbouring slices (2000 at
// start). Names are case-sensitive; any other name changes nothing. 0 after "Delay", 1 otherwise.
int32_t SetParam(const char* name, int32_t value);
// Always 1. Writes nothing while a source or the destination is missing, the slice height is below 1, or a
// source set after the destination holds fewer rows than are composed.
int32_t Blend(float progress);
void Begin(void);
void End(void);
}
