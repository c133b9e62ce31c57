#pragma once
// The counted fill and line style arrays of SWF shapes. m_styles is the list
// that is written, counted and indexed (style index k refers to element k-1);
// m_ownedStyles holds the styles the array owns, each also in m_styles.
// Builders append styles of their own to m_styles only; copies and readers
// create styles that the array owns.

#include <memory>
#include <vector>

#include "swf/SwfByteStreams.h"
#include "swf/SwfFillStyle.h"
#include "swf/SwfLineStyle.h"
#include "swf/SwfVersionedRecord.h"

template <typename Style>
class SwfStyleArray : public SwfVersionedRecord {
public:
  SwfStyleArray() = default;
  ~SwfStyleArray() override;

  // The copy owns a clone of every style of the source, at version 1.
  SwfStyleArray(const SwfStyleArray& other);
  // Copies the version and refers to the same styles as the source; styles
  // that the source owns are cloned, so that every style has one owner.
  SwfStyleArray& operator=(const SwfStyleArray& other);
  SwfStyleArray(SwfStyleArray&& other) noexcept = default;
  SwfStyleArray& operator=(SwfStyleArray&& other) noexcept = default;

  std::vector<Style*> m_styles;
  std::vector<std::unique_ptr<Style>> m_ownedStyles;

protected:
  bool Owns(const Style* style) const;
};

class SwfFillStyleArray : public SwfStyleArray<SwfFillStyle> {};
class SwfLineStyleArray : public SwfStyleArray<SwfLineStyle> {};

extern template class SwfStyleArray<SwfFillStyle>;
extern template class SwfStyleArray<SwfLineStyle>;

SwfOutStream& WriteFillStyleArray(SwfOutStream& os, SwfFillStyleArray& array);
SwfInStream& ReadFillStyleArray(SwfInStream& is, SwfFillStyleArray& array);
SwfOutStream& WriteLineStyleArray(SwfOutStream& os, SwfLineStyleArray& array);
SwfInStream& ReadLineStyleArray(SwfInStream& is, SwfLineStyleArray& array);

// Size in bits of the style indices that refer into the array.
int StyleArrayIndexBits(const SwfFillStyleArray& array);
int StyleArrayIndexBits(const SwfLineStyleArray& array);
