#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

// One program of a synthesiser engine: the parameter values (0..1, in parameter order) followed by a
// 24-byte zero-terminated name, laid out exactly as the wrappers store it in their state block.
template <int NumValues> struct SynthProgram
{
    float values[NumValues];
    char name[24];
};

// The fixed program table of an engine and its current program number, with the checks that keep
// a restored state or a host's value from reaching the engine unchecked.
//
// Threading: written by the message thread (parameters, programs, state) and read by the audio
// thread without a lock; every stored value is already clamped, so a reader never sees one that
// could index outside a table or stall a loop.
template <int NumValues, int NumPrograms> class SynthProgramTable
{
public:
    using Program = SynthProgram<NumValues>;
    static constexpr int stateSize = 4 + NumPrograms * (int)sizeof(Program);

    static_assert(sizeof(Program) == NumValues * 4 + 24, "program records are packed");

    /** Writes values and name of program index (the name is cut to 23 characters). */
    void fill(int index, const char* programName, const float* v)
    {
        for (int i = 0; i < NumValues; ++i)
            programs[index].values[i] = clampValue(v[i], 0.0f);
        setName(index, programName);
    }

    float get(int i) const { return isParameter(i) ? programs[current].values[i] : 0.0f; }

    /** Stores a clamped value; NaN or a bad index changes nothing. Answers whether it stored. */
    bool set(int i, float v)
    {
        if (!isParameter(i) || std::isnan(v))
            return false;
        programs[current].values[i] = clampValue(v, 0.0f);
        return true;
    }

    /** Selects program p when it exists; answers whether it did. */
    bool select(int p)
    {
        if (!isProgram(p))
            return false;
        current = p;
        return true;
    }

    int getCurrent() const { return current; }
    const float* values() const { return programs[current].values; }
    juce::String getName(int p) const
    {
        return isProgram(p) ? juce::String(programs[p].name) : juce::String();
    }

    void setName(int p, const char* text)
    {
        if (!isProgram(p))
            return;
        std::memset(programs[p].name, 0, sizeof(programs[p].name));
        std::strncpy(programs[p].name, text != nullptr ? text : "", sizeof(programs[p].name) - 1);
    }

    /** Copies the current program's values and name to destination; false when it does not exist. */
    bool copyTo(int destination)
    {
        if (!isProgram(destination))
            return false;
        programs[destination] = programs[current];
        return true;
    }

    /** The current program number (32-bit little-endian) followed by the table as it lies in memory. */
    void writeState(juce::MemoryBlock& destination) const
    {
        const auto number = juce::ByteOrder::swapIfBigEndian((juce::uint32)current);
        destination.append(&number, 4);
        for (const auto& program : programs)
        {
            for (float v : program.values)
            {
                juce::uint32 bits;
                std::memcpy(&bits, &v, 4);
                bits = juce::ByteOrder::swapIfBigEndian(bits);
                destination.append(&bits, 4);
            }
            destination.append(program.name, sizeof(program.name));
        }
    }

    /** Reads a state block of exactly stateSize bytes; any other size is ignored. A program number
        outside the table keeps the current one, a value that is not a number keeps the stored value,
        other values are clamped to 0..1 and every name is terminated. Answers whether it read. */
    bool readState(const void* data, int size)
    {
        if (data == nullptr || size != stateSize)
            return false;
        const auto* bytes = static_cast<const char*>(data);
        select((int)juce::ByteOrder::littleEndianInt(bytes));
        bytes += 4;
        for (auto& program : programs)
        {
            for (float& v : program.values)
            {
                const juce::uint32 bits = juce::ByteOrder::littleEndianInt(bytes);
                float stored;
                std::memcpy(&stored, &bits, 4);
                v = clampValue(stored, v);
                bytes += 4;
            }
            std::memcpy(program.name, bytes, sizeof(program.name));
            program.name[sizeof(program.name) - 1] = 0;
            bytes += sizeof(program.name);
        }
        return true;
    }

    static bool isParameter(int i) { return i >= 0 && i < NumValues; }
    static bool isProgram(int p) { return p >= 0 && p < NumPrograms; }

private:
    static float clampValue(float v, float fallback)
    {
        return std::isnan(v) ? fallback : juce::jlimit(0.0f, 1.0f, v);
    }

    Program programs[NumPrograms]{};
    int current = 0;
};
