#pragma once

#include "recognition/RecognitionPreset.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

/** The fields of actual that hold neither what the whole text gives them (whole) nor their default, each
    named with the value it holds; defaulted := how many hold their default in place of the text's value. */
inline std::vector<std::string> misreadFields(const RecognitionPreset& actual, const RecognitionPreset& whole,
                                              const RecognitionPreset& defaults, int& defaulted)
{
    std::vector<std::string> misread;
    defaulted = 0;
    const auto check = [&](auto value, auto fromText, auto byDefault, const std::string& field)
    {
        if (value != fromText && value != byDefault)
        {
            std::ostringstream line;
            line << field << " misread as " << value;
            misread.push_back(line.str());
        }
        defaulted += value != fromText ? 1 : 0;
    };
    check(actual.revision, whole.revision, defaults.revision, "revision");
    check(actual.pitchPrediction, whole.pitchPrediction, defaults.pitchPrediction, "Pitch Prediction");
    check(actual.sensitivity, whole.sensitivity, defaults.sensitivity, "sensitivity");
    for (size_t n = 0; n < RecognitionPreset::numNotes; ++n)
    {
        check(actual.noteSensitivity[n], whole.noteSensitivity[n], defaults.noteSensitivity[n],
              "curve of note " + std::to_string(n));
        check(actual.noteSensitivityEnabled[n], whole.noteSensitivityEnabled[n],
              defaults.noteSensitivityEnabled[n], "flag of note " + std::to_string(n));
    }
    check(actual.instrumentKind, whole.instrumentKind, defaults.instrumentKind, "kind");
    check(actual.lowestNote, whole.lowestNote, defaults.lowestNote, "lowest note");
    return misread;
}

/** Expects each field of actual to hold what the whole text gives it (whole) or its default; returns how
    many hold their default in place of the text's value. */
inline int expectEachFieldReadOrDefault(const RecognitionPreset& actual, const RecognitionPreset& whole,
                                        const RecognitionPreset& defaults)
{
    int defaulted = 0;
    for (const auto& field : misreadFields(actual, whole, defaults, defaulted))
        ADD_FAILURE() << field;
    return defaulted;
}
