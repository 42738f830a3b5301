#pragma once

// The GB18030 code tables behind DecodeDeviceText (generated; see Gb18030Table.cpp).

#include <cstddef>
#include <cstdint>

namespace core::gb18030 {

inline constexpr std::size_t kTwoByteCount = 126 * 190;
inline constexpr std::size_t kTwoByteAboveBmpCount = 6;
inline constexpr std::size_t kFourByteCount = 211;

struct TwoByteAboveBmp {
  std::uint16_t index;  // into kTwoByte
  std::uint32_t codePoint;
};

/// A run of four-byte codes whose characters follow each other.
struct FourByteRange {
  std::uint32_t index;  // linear index of the run's first code
  std::uint32_t codePoint;
  std::uint32_t count;
};

extern const std::uint16_t kTwoByte[kTwoByteCount];
extern const TwoByteAboveBmp kTwoByteAboveBmp[kTwoByteAboveBmpCount];
extern const FourByteRange kFourByte[kFourByteCount];

}  // namespace core::gb18030
