#pragma once

#include "app/console.h"
#include "system/file_replace.h"

// Tells on err what became of the two files when their replacement did not
// simply succeed, naming the file and the system's reason. listing and scene
// are the two files' names. Returns whether the run may end as a success:
// both files written and nothing left behind.
[[nodiscard]] bool reportReplacement(Console& console, const ReplaceResult& result,
                                     const char* listing, const char* scene);
