#pragma once

// Which standard streams were closed when the program started.
struct ClosedStreams {
    bool in = false;
    bool out = false;
    bool err = false;
};

// Makes standard input, output and error ready before anything is read or
// written: a closed one is opened on the null device, so that no file the
// program opens later can take its place, and all three carry bytes exactly
// as given, with no line-end translation. Tells which were closed.
ClosedStreams prepareStandardStreams();
