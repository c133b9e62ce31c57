#pragma once
// For the bit-exact comparisons of the pipeline's results with their
// references: the sign and payload of a NaN follow from how the compiler
// happened to order the arithmetic that made it (another optimisation or a
// sanitizer changes them) and mean nothing to the program, so every NaN
// stands for one value; every other value is compared by its bits.

#include <cmath>
#include <limits>
#include <type_traits>

template <class T>
T OneNaN(T value) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(value)) return std::numeric_limits<T>::quiet_NaN();
  }
  return value;
}
