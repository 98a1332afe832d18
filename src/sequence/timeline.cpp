#include "sequence/timeline.h"

// There are no time lines yet: the time-line table's issue fills this in.
const char* TimeLine_Name(int /*index*/)
{
    return "<undefined>";
}
