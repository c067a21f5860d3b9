#pragma once

// Stops every other thread of the process and lets them go again, for the assertion report.
//
// Linux cannot suspend a thread from outside, so each thread is sent a real-time signal whose
// handler waits until the threads are released. This is best effort, and says so: a thread that
// blocks that signal keeps running until it unblocks it (it is not waited for), and one created
// after the stop began keeps running;
// the stop waits at most a fifth of a second for the others to arrive. The signal is one that
// nothing in the process handles yet; when every real-time signal is taken, nothing is stopped.
namespace ThreadPause {

// Returns how many threads arrived in the stop.
int StopOtherThreads();
void ResumeOtherThreads();

} // namespace ThreadPause
