#pragma once

// Makes standard input, output and error ready before anything is read or
// written: a closed one is opened on the null device, so that no file the
// program opens later can take its place, and all three carry bytes exactly
// as given, with no line-end translation.
void prepareStandardStreams();
