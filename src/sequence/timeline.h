// The time-line table: time lines by index.
#pragma once

// The time line's name, or "<undefined>" for a negative index, one outside the table or an empty
// slot; never null.
const char* TimeLine_Name(int index);
