#pragma once
// The pseudo-random values of the pen-stroke pass, kept from one frame of a
// movie to the next. They depend on the pixel's number alone, and taking
// them (the sine and cosine of seeds up to 2e9) is most of the pass; each is
// taken the first time a pixel of an object asks for it and then read again
// by the later frames. One pass at a time may use a store.

#include <cstddef>
#include <vector>

class CLineArtRenderer;

class StrokePixelRandom {
public:
  // For images of up to `pixels` pixels; throws std::bad_alloc when there is
  // no memory for them.
  explicit StrokePixelRandom(size_t pixels);
  size_t Pixels() const { return m_values.size() / 2; }

  // Two per pixel (the lightness fraction and |cos| of the density seed),
  // not a number until taken.
  std::vector<double> m_values;
};

// CollectStrokes, the pixels' random values read from and kept in `random`;
// the same strokes. An image of more pixels than the store holds is
// collected as CollectStrokes does.
void CollectStrokesKeepingRandom(CLineArtRenderer& job, StrokePixelRandom& random);
