#pragma once
// A read on a worker thread while the window's thread keeps its event loop
// running, so that the window repaints, moves and answers the desktop, and
// its close box ends the program at once, however long the read takes.
//
// RunInBackground runs read on a thread of its own and, on the calling
// thread, the event loop until read has returned; then it returns, or
// rethrows on the calling thread what read threw. Only read runs on the
// worker, and it must touch no widget; how far it has come it tells through
// the progress it is given, which only stores a number. About ten times a
// second, and once at the end, onTick runs on the calling thread with the
// time since the read began and how far it has come, while it has not told
// yet no value.
//
// The event loop runs everything meanwhile, input too: whoever calls it
// holds the input that must wait (inputhold.h).
//
// RunInBackground never returns before read has returned, however its event
// loop ends, so read may use the caller's data. Should the application's
// loop be told to quit meanwhile, the calling thread waits for read, without
// a loop. The program never ends that way during a read: its close box ends
// the process at once (MainWindow::endProgram), with the worker in its read,
// and nothing then waits for the worker.

#include "files/pictureloader.h"

#include <chrono>
#include <functional>
#include <optional>

using BackgroundTick = std::function<void(std::chrono::milliseconds elapsed, std::optional<double> done)>;

void RunInBackground(const std::function<void(const ReadProgress &progress)> &read, const BackgroundTick &onTick);
