// One fuzz input through the whole conversion, and the checks of what must
// hold for every input, whatever its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert_settings.h"

// Describes the first way in which `pcb` is not a complete PCB file whose
// FT records are well formed (layer `layer`, X within 0..65535, positive
// widths, horizontal tracks when `ratio` is 0). Empty when it is one.
std::string pcbViolation(const std::string& pcb, int16_t layer, double ratio);

struct InputCheck {
    bool converted = false;  // false for inputs shorter than the prefix
    ConvertResult result = 0;
    std::string fault;       // what went wrong; empty when all held
};

// Converts the input (laid out as fuzz_input.h says) with both files in
// memory, standard output discarded and the key on standard input, and
// checks the result and the PCB file against the input.
InputCheck checkOneInput(const uint8_t* data, size_t size);
