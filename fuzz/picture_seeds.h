// The picture fuzzer's seeds: an option byte and a small picture file of
// each kind the decoder reads, written from samples.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> pictureSeeds();
