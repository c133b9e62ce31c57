#pragma once
// The split points of one render edge, held apart from the edge: nearly all
// edges have none, and an empty list is a null pointer, so that the edge
// arrays stay small.

#include <cstddef>
#include <memory>
#include <vector>

template <class T>
class SplitList {
public:
  SplitList() = default;
  SplitList(const SplitList& other) { *this = other; }
  SplitList& operator=(const SplitList& other) {
    if (this != &other) m_items = other.m_items ? std::make_unique<std::vector<T>>(*other.m_items) : nullptr;
    return *this;
  }
  SplitList(SplitList&&) noexcept = default;
  SplitList& operator=(SplitList&&) noexcept = default;

  bool empty() const { return !m_items || m_items->empty(); }
  size_t size() const { return m_items ? m_items->size() : 0; }
  const T* begin() const { return m_items ? m_items->data() : nullptr; }
  const T* end() const { return m_items ? m_items->data() + m_items->size() : nullptr; }
  const T& operator[](size_t i) const { return (*m_items)[i]; }
  // Replaces the points; an empty range frees the list.
  template <class It>
  void assign(It first, It last) {
    if (first == last)
      m_items.reset();
    else
      m_items = std::make_unique<std::vector<T>>(first, last);
  }

private:
  std::unique_ptr<std::vector<T>> m_items;
};
