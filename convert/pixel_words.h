// A stored row's pixels as 64-bit words, for the measures that work on
// whole words of pixels.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Pixels 64k..64k+63 with pixel 64k in bit 63: a byte keeps its first pixel
// in its most significant bit, so the bytes need only be read in big-endian
// order for the pixels to lie in order down the word. Reads 8 bytes.
inline uint64_t loadPixels(const uint8_t* bytes)
{
#if defined(__GNUC__) || defined(__clang__)
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
#else
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word = word << 8 | bytes[k];
    return word;
#endif
}

// The set bits of a word, counted in a few register steps: the x86-64
// baseline the build targets has no instruction for it, and the library's
// function costs a call per word.
inline uint32_t countBits(uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555u;
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<uint32_t>((word * 0x0101010101010101u) >> 56);
}
