#pragma once

#include <cstddef>

// The embedded piano bank: a zip archive of "grandpiano.sfz" and its Ogg Vorbis samples, held in the
// program's read-only data.
namespace TestPianoBankData
{
const void* getData();
size_t getSize();
} // namespace TestPianoBankData
