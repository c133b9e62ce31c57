/*
 * Owns, copies, writes and reads counted SWF style arrays. The copy constructor clones every style
 * so that each copy has its own, while assignment clones only the styles the source owns and
 * shares the rest; the destructor releases what the array owns. Counts use one byte, or from
 * version 2 a 0xFF escape followed by a 16-bit count. The index size is the bit length of the
 * element count.
 */
#include "swf/SwfStyleArrays.h"

#include <algorithm>

#include "swf/SwfOwnedLists.h"

namespace {

constexpr unsigned kExtendedCount = 0xFF;

// 255 styles at version 2 also take the escape, since a plain 0xFF byte would be read back as the
// escape.
void WriteCount(SwfOutStream& os, size_t n, int32_t version) {
  if (n >= kExtendedCount && version >= 2) {
    SwfPutByte(os, kExtendedCount);
    SwfPutU16(os, static_cast<unsigned>(n));
  } else {
    SwfPutByte(os, static_cast<unsigned>(n));
  }
}

// The style count; an empty array at the end of input.
unsigned ReadCount(SwfInStream& is, int32_t version) {
  // A negative byte means no input was left, and the count becomes 0.
  const int c = SwfGetByte(is);
  if (c < 0) return 0;
  if (static_cast<unsigned>(c) == kExtendedCount && version >= 2) return SwfGetU16(is);
  return static_cast<unsigned>(c);
}

// Bit length of n: 0 gives 0, 3 gives 2 and 4 gives 3, which is enough to hold index n for n
// styles, since index k refers to element k-1.
int IndexBits(size_t n) {
  int bits = 0;
  while (n != 0) {
    ++bits;
    n >>= 1;
  }
  return bits;
}

}  // namespace

template <typename Style>
SwfStyleArray<Style>::~SwfStyleArray() {
  DeleteOwnedRecords(m_ownedStyles);
}

template <typename Style>
SwfStyleArray<Style>::SwfStyleArray(const SwfStyleArray& other) : SwfVersionedRecord() {
  for (const Style* s : other.m_styles) {
    if (!s) {
      m_styles.push_back(nullptr);
      continue;
    }
    m_ownedStyles.push_back(s->Clone());
    m_styles.push_back(m_ownedStyles.back().get());
  }
}

template <typename Style>
bool SwfStyleArray<Style>::Owns(const Style* style) const {
  return std::any_of(m_ownedStyles.begin(), m_ownedStyles.end(),
                     [style](const std::unique_ptr<Style>& p) { return p.get() == style; });
}

template <typename Style>
SwfStyleArray<Style>& SwfStyleArray<Style>::operator=(const SwfStyleArray& other) {
  // The new lists are built apart before they replace the old ones, so the old owned styles are
  // released only after the source has been read.
  if (this == &other) return *this;
  std::vector<Style*> styles;
  std::vector<std::unique_ptr<Style>> owned;
  for (Style* s : other.m_styles) {
    // A style the source does not own is shared as the same pointer and is not cloned.
    if (s && other.Owns(s)) {
      owned.push_back(s->Clone());
      styles.push_back(owned.back().get());
    } else {
      styles.push_back(s);
    }
  }
  m_version = other.m_version;
  m_styles = std::move(styles);
  m_ownedStyles = std::move(owned);
  return *this;
}

template class SwfStyleArray<SwfFillStyle>;
template class SwfStyleArray<SwfLineStyle>;

SwfOutStream& WriteFillStyleArray(SwfOutStream& os, SwfFillStyleArray& array) {
  WriteCount(os, array.m_styles.size(), array.GetVersion());
  for (SwfFillStyle* s : array.m_styles) {
    if (!s) continue;
    s->SetVersion(array.GetVersion());
    WriteFillStyle(os, *s);
  }
  return os;
}

SwfOutStream& WriteLineStyleArray(SwfOutStream& os, SwfLineStyleArray& array) {
  WriteCount(os, array.m_styles.size(), array.GetVersion());
  for (SwfLineStyle* s : array.m_styles) {
    if (!s) continue;
    s->SetVersion(array.GetVersion());
    WriteLineStyle(os, *s);
  }
  return os;
}

SwfInStream& ReadFillStyleArray(SwfInStream& is, SwfFillStyleArray& array) {
  const unsigned count = ReadCount(is, array.GetVersion());
  // The loop ends with the input: no styles are made from bytes that are not there.
  for (unsigned k = 0; k < count && !SwfInputEnded(is); ++k) {
    // The type byte is read to choose the class, then put back with unget so ReadFillStyle reads
    // it again with the rest of the style.
    const int t = SwfGetByte(is);
    std::unique_ptr<SwfFillStyle> style;
    if (t == kSwfFillSolid)
      style = std::make_unique<SwfFillStyleSolid>();
    else if (t == kSwfFillLinearGradient || t == kSwfFillRadialGradient)
      style = std::make_unique<SwfFillStyleGradient>();
    else if (t == kSwfFillRepeatingBitmap || t == kSwfFillClippedBitmap)
      style = std::make_unique<SwfFillStyleBitmap>();
    if (!style) continue;  // an unknown type byte is skipped and counts as a style
    is.unget();
    SwfFillStyle* raw = style.get();
    // The style is owned by the array before it is read, so a failing read still leaves it
    // released along with the array.
    array.m_ownedStyles.push_back(std::move(style));
    raw->SetVersion(array.GetVersion());
    ReadFillStyle(is, *raw);
    array.m_styles.push_back(raw);
  }
  return is;
}

SwfInStream& ReadLineStyleArray(SwfInStream& is, SwfLineStyleArray& array) {
  const unsigned count = ReadCount(is, array.GetVersion());
  for (unsigned k = 0; k < count && !SwfInputEnded(is); ++k) {
    // Line styles have one class, so no type byte is examined here.
    auto style = std::make_unique<SwfLineStyle>();
    SwfLineStyle* raw = style.get();
    array.m_ownedStyles.push_back(std::move(style));
    raw->SetVersion(array.GetVersion());
    ReadLineStyle(is, *raw);
    array.m_styles.push_back(raw);
  }
  return is;
}

int StyleArrayIndexBits(const SwfFillStyleArray& array) { return IndexBits(array.m_styles.size()); }
int StyleArrayIndexBits(const SwfLineStyleArray& array) { return IndexBits(array.m_styles.size()); }
