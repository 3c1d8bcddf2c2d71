#pragma once

// Keeps the host's blocks out of a process that is ending. A host may end its process (exit() on any
// thread, or a return from main) while its audio thread is inside a block, and the process then
// destroys the library's statics under it. The plug-in's exit handler closes the gate before the
// statics the blocks read go, and waits a while for the blocks in flight; from then on a block outputs
// silence and touches nothing else.
//
// Threading: Block on the host's processing threads, without lock or allocation; close on the thread
// that ends the process. Its own state has no destructor, so it stays usable to the very end.
class ProcessExitGate
{
public:
    /** One block in flight while it lives, unless the gate was closed when it came. */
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

    /** Lets no block in from now on and waits up to a second for the blocks in flight. */
    static void close();
};
