#pragma once

#include <juce_core/juce_core.h>

// The last rewrite of the player's MIDI before it leaves: pitch bends go from the recogniser's
// +-12 semitones to the set bend range (a range of 0 drops them), and the recogniser's loudness and
// brightness controllers 120 and 121, which every other MIDI program reads as All Sound Off and
// Reset All Controllers, are dropped. Everything else passes unchanged.
//
// Threading: stateless; callable on any thread, the audio thread included (allocates nothing).
namespace PlayerOutputFilter
{
constexpr int recognisedBendRange = 12;

// Rewrites one message of numBytes bytes in place; false when the player drops it.
bool rewrite(juce::uint8* data, int numBytes, int bendRange);
} // namespace PlayerOutputFilter
