// The movie subsystem's step in the library's start sequence.
#pragma once

// Builds the YUV to RGB colour tables of the movie decoder.
void BuildYuvTables();
