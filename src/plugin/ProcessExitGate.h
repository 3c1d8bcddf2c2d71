#pragma once

// Keeps the host's blocks and state calls out of a process that is ending. A host may end its process
// (exit() on any thread, or a return from main) while its audio thread is inside a block, or a worker
// thread inside a save or a restore, and the process then destroys the library's statics under it. The
// plug-in's exit handler closes the gate before the statics those calls read go, and waits a while for
// the calls in flight; from then on a block outputs silence and a state call answers with nothing, and
// neither touches anything else.
//
// Threading: Block on any host thread, without lock or allocation; close on the thread that ends the
// process. Its own state has no destructor, so it stays usable to the very end.
class ProcessExitGate
{
public:
    /** One block or state call in flight while it lives, unless the gate was closed when it came. */
    class Block
    {
    public:
        Block();
        ~Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

        bool mayRun() const { return admitted; }

    private:
        bool admitted;
    };

    /** Lets no call in from now on and waits up to a second for the calls in flight. */
    static void close();
};
