#pragma once

#include <cstdio>

// The library allocates by the sizes a CHD's header gives (its hunk map, its hunk buffers) as it
// opens the file. True when those sizes fit the file and a disc: the map the header places in the
// file lies inside it, a hunk holds a sector to the format's 512 KiB, and the data is no larger
// than any disc. A file that is no CHD header passes, for the library to refuse. The file's
// position is kept.
bool ChdHeaderSizesFitFile(std::FILE* file);
