#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

// A reparenting window manager of the test's own, on a connection and a thread of its own, that frames a
// window in the steps a real one takes and can be held between them, as a busy one is: it makes the frame
// at the screen's corner and puts the window in it, and only when let go moves the frame to where the
// window asked (the frame's top left at the place of the window's hints) and shows it. While held it
// answers nothing, so what the window asks meanwhile comes after, in order; it may be made to tell the window
// of its frame meanwhile, as a window manager does that reports the framing late. Frames have a border of one
// pixel and a title of twenty.
//
// Threading: the test's thread calls every public member; the manager's own thread alone uses its
// connection.
class StagedWindowManager
{
    // Xlib's own names, without its header (whose macros clash with the framework's names).
    using Window = unsigned long;
    using Atom = unsigned long;
    using Display = struct _XDisplay;
    using Event = union _XEvent;

public:
    static constexpr int side = 1, title = 20;

    StagedWindowManager();
    ~StagedWindowManager();
    StagedWindowManager(const StagedWindowManager&) = delete;
    StagedWindowManager& operator=(const StagedWindowManager&) = delete;

    /** False when it could not become the display's window manager (none reachable, or another runs). */
    bool isRunning() const { return running; }

    /** From now on, each window stops in its frame at the corner until release(). */
    void hold();
    void release();
    /** Tells the window waiting in a frame at the corner, if any, where its frame is and the size it was
       framed with, as a busy window manager does that reports the framing late: what the window asked
       meanwhile stays unanswered. Returns once the word is sent. */
    void reportHeldFrame();
    /** Whether the size of a frame (_NET_FRAME_EXTENTS) is said only as the frame is shown, as some window
        managers do, or at once, as it is made. */
    void sayFrameSizeAsShown(bool late) { frameSizeLate = late; }
    /** How many windows wait in a frame at the corner. */
    int heldWindows() const { return waiting; }
    /** How often a window rewrote the hints that ask for its place while it was being framed, counted as it
       is let go. */
    int placeHintsChangedWhileFraming() const { return hintChanges; }

private:
    void run();
    void handle(Event& event);
    void frameWindow(Window client);
    void placeAndShow(Window client);
    void configure(const Event& event);
    void tellClient(Window client);
    void sayFrameSize(Window client);

    Display* display = nullptr;
    Window root = 0;
    Atom frameExtents = 0;
    bool running = false;
    std::map<Window, Window> frames;             // client -> frame
    std::map<Window, std::pair<int, int>> asked; // client -> where it was as it asked to be shown
    std::mutex lock;
    std::condition_variable released;
    bool holding = false;
    bool reporting = false; // the held window is to hear of its frame
    std::atomic<int> waiting{0};
    std::atomic<int> hintChanges{0};
    std::atomic<bool> frameSizeLate{false};
    std::atomic<bool> stopping{false};
    std::thread thread;
};
