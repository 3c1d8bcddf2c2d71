#pragma once

#include "instruments/engines/SynthProgram.h"

// The program side of a built-in synthesiser engine: its fixed table of programs and the calls that
// select a program or edit one of its values. Engine is the derived engine; each change ends in its
// update(), which recomputes what follows from the current program.
//
// Threading: setProgram and setParameter run on the message thread and write without a lock (the
// table clamps values on the way in); the engine's process reads the table on the audio thread.
template <typename Engine, int NumParameters, int NumPrograms> class ProgramTableEngine
{
public:
    static constexpr int numParameters = NumParameters;
    static constexpr int numPrograms = NumPrograms;
    using Programs = SynthProgramTable<numParameters, numPrograms>;

    void setProgram(int p)
    {
        programs.select(p);
        engine().update();
    }

    void setParameter(int i, float v)
    {
        if (programs.set(i, v))
            engine().update();
    }

    float getParameter(int i) const { return programs.get(i); }

    Programs programs;

protected:
    ProgramTableEngine() = default;

    Engine& engine() { return static_cast<Engine&>(*this); }
};
