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

// Counting bits is much of the measures' work; the x86-64 baseline has no
// instruction for it, so it is used where the processor has one. The
// choice is made once per row, not per word: the row's loop is built both
// ways. Where the compiler knows how the bits are counted, it is built once.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__POPCNT__)
#define QUILLET_CHOOSES_BIT_COUNT 1
inline bool processorCountsBits() { return __builtin_cpu_supports("popcnt"); }
template <bool ByInstruction>
inline uint64_t bitCount(uint64_t word)
{
    if constexpr (!ByInstruction) return static_cast<uint64_t>(std::popcount(word));
    uint64_t count;
    __asm__("popcnt %1, %0" : "=r"(count) : "r"(word) : "cc");
    return count;
}
#else
inline bool processorCountsBits() { return false; }
template <bool>
inline uint64_t bitCount(uint64_t word) { return static_cast<uint64_t>(std::popcount(word)); }
#endif
