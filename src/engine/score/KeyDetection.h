#pragma once

#include <array>

// How well each tonic 0 (C) to 11 fits a pitch-class histogram as a major key: the sum over the intervals
// k above the tonic of sqrt(count of that pitch class) times the major-key profile's weight for k.
// Track::detectKey takes the tonic of the strictly greatest score (the lowest of equal ones).
std::array<double, 12> majorKeyScores(const std::array<int, 12>& histogram);
