#pragma once
// A record that can make a heap copy of itself as its family's type.

#include <memory>

template <typename T>
class SwfCloneable {
public:
  virtual std::unique_ptr<T> Clone() const = 0;

protected:
  ~SwfCloneable() = default;
};
