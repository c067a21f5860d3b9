// The bytes a packet object writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Sized by the object's ByteLength() and filled with 0xEE first, so that a byte the object leaves
// unwritten shows; a write that ends anywhere but at that length fails the test.
template <typename Object>
std::vector<uint8_t> Written(Object& object)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(object.ByteLength()), 0xEE);
  int32_t offset = 0;
  object.Serialize(bytes.data(), &offset);
  EXPECT_EQ(offset, static_cast<int32_t>(bytes.size()));
  return bytes;
}
