// Runs of the program by one user take turns: a run waits, showing nothing,
// until the runs before it have ended. Implemented for Linux in posix/ and
// for Windows in win32/.
#pragma once

namespace process {

// Returns once no other run of this user holds the turn, and keeps it for
// this process until the process ends, however it ends (the system takes it
// back from a run that dies). Call it before anything is shown or read: a
// waiting run holds nothing else. Where no turn can be kept safely it
// returns at once, and the run goes on without waiting. A second call does
// nothing. On Windows a run that ends (its last box answered) lets the run
// after it take the foreground, which Windows would refuse a program that
// waited.
void WaitForTurn();

}  // namespace process
