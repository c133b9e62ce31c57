#pragma once
// Field sizes of bit-packed SWF structures and helpers on raw bit fields.
// Every function has a 16-bit and a 32-bit form, chosen by the argument type.

#include <cstdint>

// Size of a signed field that holds v: bit length of |v| plus 1 (1 for 0).
int SignedBitCount(int16_t v);
int SignedBitCount(int32_t v);

// Bit length of v for v > 0; 0 for 0 and for negative v.
int BitCountUnsigned(int16_t v);
int BitCountUnsigned(int32_t v);

// v, kept to the low SignedBitCount(v) bits of its magnitude with its sign
// restored; the field writers pass signed values through it.
int16_t MaskToBitCount(int16_t v, int n);
int32_t MaskToBitCount(int32_t v, int n);

// The low n bits of v as an n-bit two's complement number, widened.
int16_t SignExtend(int16_t v, int n);
int32_t SignExtend(int32_t v, int n);

// Bits lo..hi-1 of v moved down to bit 0.
int16_t ExtractBits(int16_t v, int lo, int hi);
int32_t ExtractBits(int32_t v, int lo, int hi);

// v with every bit outside lo..hi-1 cleared.
int16_t MaskBits(int16_t v, int lo, int hi);
int32_t MaskBits(int32_t v, int lo, int hi);

// v shifted right by s with its sign bit kept in place.
int16_t ShiftRightKeepSign(int16_t v, int s);
int32_t ShiftRightKeepSign(int32_t v, int s);

// True when bit n of v is set.
bool TestBit(int16_t v, int n);
