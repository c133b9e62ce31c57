/*
 * Fill styles for SWF shapes: a base record whose type byte names the kind, with subclasses that
 * hold a colour, a matrix and gradient, or a bitmap id and matrix. Each subclass overrides Write,
 * Read and Clone, so a style table can hold base pointers, stream each entry in its own layout and
 * copy entries without losing their kind. WriteFillStyle and ReadFillStyle take the base record.
 * SwfGradient keeps its stops as two parallel vectors, and WriteGradient and ReadGradient move it
 * to and from the stream.
 */
#pragma once
// The fill styles of SWF shapes (solid colour, gradient, bitmap) and the
// gradient record. Colours carry alpha at DefineShape version 3.

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfByteStreams.h"
#include "swf/SwfCloneable.h"
#include "swf/SwfMatrix.h"
#include "swf/SwfRgba.h"
#include "swf/SwfVersionedRecord.h"

// SWF fill style types.
enum : uint8_t {
  kSwfFillSolid = 0x00,
  kSwfFillLinearGradient = 0x10,
  kSwfFillRadialGradient = 0x12,
  kSwfFillRepeatingBitmap = 0x40,
  kSwfFillClippedBitmap = 0x41,
};

class SwfGradient : public SwfVersionedRecord {
public:
  std::vector<uint8_t> m_ratios;
  std::vector<SwfRgba> m_colors;  // entry i goes with ratio i
};

SwfOutStream& WriteGradient(SwfOutStream& os, SwfGradient& gradient);
SwfInStream& ReadGradient(SwfInStream& is, SwfGradient& gradient);

// A plain fill style writes and reads nothing.
class SwfFillStyle : public SwfVersionedRecord, public SwfCloneable<SwfFillStyle> {
public:
  // The default type is solid; the gradient and bitmap subclasses declare no constructor, so their
  // m_type stays kSwfFillSolid until the caller sets it to a gradient or bitmap code.
  explicit SwfFillStyle(uint8_t type = kSwfFillSolid) : m_type(type) {}
  ~SwfFillStyle() override = default;
  virtual SwfOutStream& Write(SwfOutStream& os);
  virtual SwfInStream& Read(SwfInStream& is);
  // Returns a copy as a base pointer; because each subclass overrides this, cloning through the
  // base keeps the subclass and its fields.
  std::unique_ptr<SwfFillStyle> Clone() const override;

  uint8_t m_type;
};

class SwfFillStyleSolid : public SwfFillStyle {
public:
  SwfFillStyleSolid() = default;
  explicit SwfFillStyleSolid(const SwfRgba& color) : m_color(color) {}
  ~SwfFillStyleSolid() override = default;
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;
  std::unique_ptr<SwfFillStyle> Clone() const override;

  SwfRgba m_color;
};

class SwfFillStyleGradient : public SwfFillStyle {
public:
  ~SwfFillStyleGradient() override = default;
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;
  std::unique_ptr<SwfFillStyle> Clone() const override;

  SwfMatrix m_matrix;
  SwfGradient m_gradient;
};

class SwfFillStyleBitmap : public SwfFillStyle {
public:
  ~SwfFillStyleBitmap() override = default;
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;
  std::unique_ptr<SwfFillStyle> Clone() const override;

  uint16_t m_bitmapId = 0;
  SwfMatrix m_matrix;
  uint8_t m_repeat = 0;
};

SwfOutStream& WriteFillStyle(SwfOutStream& os, SwfFillStyle& style);
SwfInStream& ReadFillStyle(SwfInStream& is, SwfFillStyle& style);
