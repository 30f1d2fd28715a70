#pragma once

// Closes every descriptor of this process from `lowest` up, so that a program
// about to be run gets none of them. Only calls that are safe between fork and
// exec in a process with threads: no allocation, no lock. Plain C++, for the
// program and for the screen server, which links no Qt.
void closeDescriptorsFrom(int lowest);
