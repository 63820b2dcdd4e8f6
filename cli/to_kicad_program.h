// quillet-to-kicad as a function, beside quillet's.
#pragma once

// Runs quillet-to-kicad IN.pcb OUT.kicad_pcb and returns its exit status:
// 0 written; 1 usage; 2 IN unreadable or not an Autotrax file, or OUT
// cannot be written; 3 pcb-rnd or one of its plug-ins is missing; 4
// pcb-rnd failed, left tracks out or wrote an incomplete board.
int toKicadProgram(int argc, char** argv);
